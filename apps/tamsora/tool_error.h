// The tool's failures and its exit codes. A command throws TToolError for what it detects
// itself; main maps every other exception to a code by where it arose. Immutable.
#pragma once

#include <stdexcept>
#include <string>

namespace tamsora::tool {

// Exit codes, as documented in --help and docs/guide.md.
inline constexpr int kExitOk = 0;
// The database refused a statement, or the data could not be read or written.
inline constexpr int kExitDataError = 1;
// Bad arguments, a configuration that does not load, a provider that does not open.
inline constexpr int kExitUsageError = 2;

class TToolError : public std::runtime_error {
 public:
  TToolError(int exitCode, const std::string& message)
      : std::runtime_error(message), ExitCode_(exitCode) {}
  int ExitCode() const noexcept { return ExitCode_; }

 private:
  int ExitCode_;
};

// message on one line: the lines of a message of several (a reason added under the first) are
// joined by ": ", or by a blank after a line that ends in a full stop or colon. Pure function.
[[nodiscard]] std::string OneLine(const std::string& message);

}  // namespace tamsora::tool
