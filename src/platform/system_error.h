// The one place where the system's error number becomes text, and where a call interrupted by a
// signal is retried. Thread-safe (strerror_r).
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace tamsora::platform {

// "<operation> <name>: <system text of errno> (errno N)", read from errno at the moment of the
// call; call it right after the failing system call, before anything else can change errno.
std::string LastSystemError(std::string_view operation, std::string_view name);

// As LastSystemError, for an explicit error number (a call that returns its error).
std::string SystemErrorText(std::string_view operation, std::string_view name, int error);

// Runs call (a system call returning -1 with errno set on failure) again for as long as a signal
// interrupts it; returns its first result that is not such an interruption, errno intact.
template <class Call>
auto RetryOnSignal(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace tamsora::platform
