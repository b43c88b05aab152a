#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <utility>

#include "platform/named_event.h"

namespace tamsora::platform {

namespace {

constexpr std::uint32_t kNotSignalled = 0;
constexpr std::uint32_t kSignalled = 1;

// Shared (not process-private) futex operations, since waiters live in other processes.
void FutexWaitWhileNotSignalled(std::uint32_t* word, std::chrono::nanoseconds remaining) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(seconds.count());
  timeout.tv_nsec = static_cast<long>((remaining - seconds).count());
  // Returns at a wake, at the timeout, when the word is not 0 any more, or at a signal; the
  // caller re-reads the word and the clock in every case.
  ::syscall(SYS_futex, word, FUTEX_WAIT, kNotSignalled, &timeout, nullptr, 0);
}

void FutexWakeAll(std::uint32_t* word) {
  ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

TNamedEvent TNamedEvent::CreateOrOpen(std::string_view name) {
  return TNamedEvent(TNamedSharedMemory::CreateOrOpen(name, sizeof(std::uint32_t)));
}

void TNamedEvent::Set() {
  if (!IsOpen()) return;
  // A waiter sleeps only while the word reads 0, so when it was 1 already nobody is asleep.
  if (std::atomic_ref<std::uint32_t>(*Word()).exchange(kSignalled) == kNotSignalled) {
    FutexWakeAll(Word());
  }
}

void TNamedEvent::Reset() {
  if (!IsOpen()) return;
  std::atomic_ref<std::uint32_t>(*Word()).store(kNotSignalled);
}

TWaitResult TNamedEvent::Wait(std::uint32_t timeoutMs) {
  if (!IsOpen()) return TWaitResult::Timeout;
  const std::atomic_ref<std::uint32_t> word(*Word());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (word.load() != kNotSignalled) return TWaitResult::Signalled;
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::nanoseconds::zero()) return TWaitResult::Timeout;
    FutexWaitWhileNotSignalled(Word(), remaining);
  }
}

}  // namespace tamsora::platform
