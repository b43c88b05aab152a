// A recursive mutual-exclusion lock that spins a bounded number of rounds before it blocks.
// Any thread may call Lock; the owning thread may lock again and must unlock as often.
// Taking and releasing a free lock is one atomic operation each and no system call.
#pragma once

#include <atomic>
#include <cstdint>

#include "tamsora/thread_annotations.h"

namespace tamsora::platform {

class TAMSORA_CAPABILITY("mutex") TRecursiveLock {
 public:
  // spinCount: the rounds a waiting thread tries again before it blocks.
  explicit TRecursiveLock(std::uint32_t spinCount) : SpinCount_(spinCount) {}
  // Precondition: no thread holds the lock.
  ~TRecursiveLock() = default;
  TRecursiveLock(const TRecursiveLock&) = delete;
  TRecursiveLock& operator=(const TRecursiveLock&) = delete;

  // Blocks until the calling thread owns the lock (at once when it owns it already).
  void Lock() TAMSORA_ACQUIRE() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
    if (TryLock()) return;
    LockContended();
    TakeOwnership();
  }
  // True when the calling thread now owns the lock; never blocks.
  bool TryLock() TAMSORA_TRY_ACQUIRE(true) TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
    if (IsHeldByCurrentThread()) {
      ++Depth_;
      return true;
    }
    std::uint32_t expected = kFree;
    if (!State_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      return false;
    }
    TakeOwnership();
    return true;
  }
  // Releases one entry. Precondition: the calling thread owns the lock.
  void Unlock() TAMSORA_RELEASE() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
    if (--Depth_ != 0) return;
    Owner_.store(0, std::memory_order_relaxed);
    if (State_.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) WakeOneWaiter();
  }
  // True when the calling thread owns the lock.
  [[nodiscard]] bool IsHeldByCurrentThread() const {
    return Owner_.load(std::memory_order_relaxed) == ThreadToken();
  }

 private:
  // State_: free, held, or held while a thread may be asleep on it (its release wakes one).
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithWaiters = 2;

  // A value unique to the calling thread while it lives (never 0): its thread pointer, read
  // without a call (also in a shared library, where a thread_local would need one).
  static std::uintptr_t ThreadToken() noexcept {
#if defined(__x86_64__) || defined(__aarch64__)
    return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
    thread_local const char marker = 0;
    return reinterpret_cast<std::uintptr_t>(&marker);
#endif
  }
  void TakeOwnership() noexcept {
    Owner_.store(ThreadToken(), std::memory_order_relaxed);
    Depth_ = 1;
  }
  // Lock after the first attempt failed: spins, then sleeps until the lock is taken.
  void LockContended() noexcept;
  void WakeOneWaiter() noexcept;

  std::atomic<std::uint32_t> State_{kFree};
  std::uint32_t SpinCount_;
  // The owning thread's token (0 when free) and its entry count, written by the owner only.
  std::atomic<std::uintptr_t> Owner_{0};
  std::uint32_t Depth_ = 0;
};

}  // namespace tamsora::platform
