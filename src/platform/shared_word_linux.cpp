#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include "platform/shared_word.h"

namespace tamsora::platform {

void WaitWhileWordEquals(std::uint32_t* word, std::uint32_t value,
                         std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return;
  const std::int64_t nanoseconds = timeout.count();
  timespec limit{};
  limit.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  limit.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  // Shared (not process-private) operation, since the wakers live in other processes. Returns
  // at a wake, at the timeout, when the word no longer holds value, or at a signal.
  ::syscall(SYS_futex, word, FUTEX_WAIT, value, &limit, nullptr, 0);
}

void WakeWordWaiters(std::uint32_t* word) {
  ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace tamsora::platform
