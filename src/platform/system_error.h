// The one place where the system's error number becomes text. Thread-safe (strerror_r).
#pragma once

#include <string>
#include <string_view>

namespace tamsora::platform {

// "<operation> <name>: <system text of errno> (errno N)", read from errno at the moment of the
// call; call it right after the failing system call, before anything else can change errno.
std::string LastSystemError(std::string_view operation, std::string_view name);

// As LastSystemError, for an explicit error number (a call that returns its error).
std::string SystemErrorText(std::string_view operation, std::string_view name, int error);

}  // namespace tamsora::platform
