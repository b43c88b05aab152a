// The outcome of an operation at the platform and library-loading edge: it happened, or it did
// not and a message says why, for a person to act on (the system's or the loader's own text,
// passed on unchanged). Functions that return a TStatus raise nothing for the failure itself;
// the caller decides whether to raise. The type is [[nodiscard]]: a caller that means to ignore
// a failure says so with a (void) cast. A TStatus is a value: copy it, keep it, read it from any
// thread.
#pragma once

#include <string>
#include <utility>

namespace tamsora::platform {

class [[nodiscard]] TStatus {
 public:
  // Success.
  TStatus() = default;
  // A failure with the reason why; message may be "" when nothing more could be said (for
  // example when recording the reason ran out of memory).
  [[nodiscard]] static TStatus Failure(std::string message) noexcept {
    TStatus status;
    status.Failed_ = true;
    status.Message_ = std::move(message);
    return status;
  }

  // Whether the operation happened.
  [[nodiscard]] bool Ok() const noexcept { return !Failed_; }
  explicit operator bool() const noexcept { return Ok(); }
  // Why it failed; "" after success.
  [[nodiscard]] const std::string& Message() const noexcept { return Message_; }

 private:
  bool Failed_ = false;
  std::string Message_;
};

}  // namespace tamsora::platform
