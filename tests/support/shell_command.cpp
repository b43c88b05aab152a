/*
 * Runs command lines through the system shell; the watchdog is built from the quoting and running
 * helpers here, and no state is kept between calls.
 */
#include "support/shell_command.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/process_info.h"

namespace tamsora::test {

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool IsRoot() { return std::system("test \"$(id -u)\" -eq 0") == 0; }

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Polls this process's id once a second; the trailing & lets RunShell return at once.
void CleanUpAfterThisProcess(const std::string& cleanup) {
  RunShell("sh -c " +
           ShellQuoted("while kill -0 " + std::to_string(platform::CurrentProcessId()) +
                       " 2>/dev/null; do sleep 1; done; " + cleanup) +
           " >/dev/null 2>&1 &");
}

void RemoveDirectory(const std::string& directory) noexcept {
  if (directory.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace tamsora::test
