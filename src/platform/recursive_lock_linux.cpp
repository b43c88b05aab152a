#include <pthread.h>

#include <new>
#include <system_error>

#include "platform/recursive_lock.h"

namespace tamsora::platform {

namespace {

// A value unique to the calling thread while it lives (never 0).
std::uintptr_t ThreadToken() {
  thread_local const char marker = 0;
  return reinterpret_cast<std::uintptr_t>(&marker);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

pthread_mutex_t* AsMutex(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

}  // namespace

TRecursiveLock::TRecursiveLock(std::uint32_t spinCount) : SpinCount_(spinCount) {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(Mutex_));
  static_assert(alignof(pthread_mutex_t) <= 8);
  const int error = pthread_mutex_init(new (Mutex_) pthread_mutex_t, nullptr);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_mutex_init");
}

TRecursiveLock::~TRecursiveLock() { pthread_mutex_destroy(AsMutex(Mutex_)); }

void TRecursiveLock::TakeOwnership() {
  Owner_.store(ThreadToken(), std::memory_order_relaxed);
  Depth_ = 1;
}

void TRecursiveLock::Lock() {
  if (IsHeldByCurrentThread()) {
    ++Depth_;
    return;
  }
  pthread_mutex_t* mutex = AsMutex(Mutex_);
  for (std::uint32_t round = 0; round < SpinCount_; ++round) {
    if (pthread_mutex_trylock(mutex) == 0) {
      TakeOwnership();
      return;
    }
    CpuRelax();
  }
  const int error = pthread_mutex_lock(mutex);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_mutex_lock");
  TakeOwnership();
}

bool TRecursiveLock::TryLock() {
  if (IsHeldByCurrentThread()) {
    ++Depth_;
    return true;
  }
  if (pthread_mutex_trylock(AsMutex(Mutex_)) != 0) return false;
  TakeOwnership();
  return true;
}

void TRecursiveLock::Unlock() {
  if (--Depth_ != 0) return;
  Owner_.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(AsMutex(Mutex_));
}

bool TRecursiveLock::IsHeldByCurrentThread() const {
  return Owner_.load(std::memory_order_relaxed) == ThreadToken();
}

}  // namespace tamsora::platform
