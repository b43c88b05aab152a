// TRecursiveMutex: a recursive mutex that clang's thread-safety analysis knows as a lock
// (tamsora/thread_annotations.h), and TRecursiveMutexGuard, which holds it for a scope. The
// owning thread may lock again and must unlock as often. Any thread may use them.
#pragma once

#include <mutex>

#include "tamsora/thread_annotations.h"

namespace tamsora::hostkit {

class TAMSORA_CAPABILITY("mutex") TRecursiveMutex {
 public:
  void lock() TAMSORA_ACQUIRE() { Mutex_.lock(); }
  void unlock() TAMSORA_RELEASE() { Mutex_.unlock(); }

 private:
  std::recursive_mutex Mutex_;
};

class TAMSORA_SCOPED_CAPABILITY TRecursiveMutexGuard {
 public:
  explicit TRecursiveMutexGuard(TRecursiveMutex& mutex) TAMSORA_ACQUIRE(mutex) : Mutex_(mutex) {
    Mutex_.lock();
  }
  ~TRecursiveMutexGuard() TAMSORA_RELEASE() { Mutex_.unlock(); }
  TRecursiveMutexGuard(const TRecursiveMutexGuard&) = delete;
  TRecursiveMutexGuard& operator=(const TRecursiveMutexGuard&) = delete;

 private:
  TRecursiveMutex& Mutex_;
};

}  // namespace tamsora::hostkit
