#include <atomic>
#include <chrono>
#include <utility>

#include "platform/named_event.h"
#include "platform/shared_word.h"

namespace tamsora::platform {

namespace {

constexpr std::uint32_t kNotSignalled = 0;
constexpr std::uint32_t kSignalled = 1;

}  // namespace

TNamedEvent TNamedEvent::CreateOrOpen(std::string_view name) {
  return TNamedEvent(TNamedSharedMemory::CreateOrOpen(name, sizeof(std::uint32_t)));
}

void TNamedEvent::Set() {
  if (!IsOpen()) return;
  // A waiter sleeps only while the word reads 0, so when it was 1 already nobody is asleep.
  if (std::atomic_ref<std::uint32_t>(*Word()).exchange(kSignalled) == kNotSignalled) {
    WakeWordWaiters(Word());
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
    // Returns at a wake, the timeout or a signal; the loop re-reads the word and the clock.
    WaitWhileWordEquals(Word(), kNotSignalled,
                        std::chrono::duration_cast<std::chrono::nanoseconds>(remaining));
  }
}

}  // namespace tamsora::platform
