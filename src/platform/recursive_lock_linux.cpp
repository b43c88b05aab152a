#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/recursive_lock.h"

namespace tamsora::platform {

namespace {

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The word as the futex calls take it (std::atomic<std::uint32_t> is a plain 32-bit word).
std::uint32_t* WordOf(std::atomic<std::uint32_t>& state) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return reinterpret_cast<std::uint32_t*>(&state);
}

}  // namespace

void TRecursiveLock::LockContended() noexcept {
  for (std::uint32_t round = 0; round < SpinCount_; ++round) {
    CpuRelax();
    std::uint32_t expected = kFree;
    if (State_.load(std::memory_order_relaxed) == kFree &&
        State_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return;
    }
  }
  // From here on the lock is taken as contended, so that its release wakes the next sleeper.
  while (State_.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
    // Returns at once when the word changed in between; a signal or a spurious wake only
    // means another round.
    ::syscall(SYS_futex, WordOf(State_), FUTEX_WAIT_PRIVATE, kHeldWithWaiters, nullptr, nullptr, 0);
  }
}

void TRecursiveLock::WakeOneWaiter() noexcept {
  ::syscall(SYS_futex, WordOf(State_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace tamsora::platform
