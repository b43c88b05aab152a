/*
 * Builds one message from an operation, a name and an error number. LastSystemError only captures
 * errno and hands it to SystemErrorText, which does the formatting.
 */
#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace tamsora::platform {

namespace {

// strerror_r comes in two shapes; both overloads are needed so either one compiles.
[[maybe_unused]] const char* PickText(int result, const char* buffer) {
  // The int form reports success with 0 and leaves its text in buffer.
  return result == 0 ? buffer : "unknown error";
}
// The pointer form may return a text that lies outside buffer, so only the returned pointer
// counts.
[[maybe_unused]] const char* PickText(const char* result, const char* /*buffer*/) { return result; }

}  // namespace

std::string SystemErrorText(std::string_view operation, std::string_view name, int error) {
  char buffer[256] = {};
  const char* text = PickText(strerror_r(error, buffer, sizeof buffer), buffer);
  std::string message(operation);
  // An empty name leaves out its space too: "open: ... (errno 2)".
  if (!name.empty()) {
    message += ' ';
    message += name;
  }
  message += ": ";
  message += text;
  message += " (errno ";
  message += std::to_string(error);
  message += ')';
  return message;
}

std::string LastSystemError(std::string_view operation, std::string_view name) {
  // errno is read here as an argument, before the string building in SystemErrorText could change
  // it.
  return SystemErrorText(operation, name, errno);
}

}  // namespace tamsora::platform
