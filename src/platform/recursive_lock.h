// A recursive mutual-exclusion lock that spins a bounded number of rounds before it blocks.
// Any thread may call Lock; the owning thread may lock again and must unlock as often.
#pragma once

#include <atomic>
#include <cstdint>

namespace tamsora::platform {

class TRecursiveLock {
 public:
  // spinCount: the rounds a waiting thread tries again before it blocks.
  // Throws std::system_error when the system refuses to create the lock.
  explicit TRecursiveLock(std::uint32_t spinCount);
  // Precondition: no thread holds the lock.
  ~TRecursiveLock();
  TRecursiveLock(const TRecursiveLock&) = delete;
  TRecursiveLock& operator=(const TRecursiveLock&) = delete;

  // Blocks until the calling thread owns the lock (at once when it owns it already).
  void Lock();
  // True when the calling thread now owns the lock; never blocks.
  bool TryLock();
  // Releases one entry. Precondition: the calling thread owns the lock.
  void Unlock();
  // True when the calling thread owns the lock.
  bool IsHeldByCurrentThread() const;

 private:
  void TakeOwnership();

  // Storage for the system mutex (size checked in the implementation). Re-entry is counted
  // here, so the system mutex itself is a plain one.
  alignas(8) unsigned char Mutex_[40];
  std::uint32_t SpinCount_;
  // The owning thread's token (0 when free) and its entry count, written by the owner only.
  std::atomic<std::uintptr_t> Owner_{0};
  std::uint32_t Depth_ = 0;
};

}  // namespace tamsora::platform
