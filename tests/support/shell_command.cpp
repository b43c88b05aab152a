#include "support/shell_command.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tamsora::test {

bool IsRoot() { return std::system("test \"$(id -u)\" -eq 0") == 0; }

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void RemoveDirectory(const std::string& directory) noexcept {
  if (directory.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace tamsora::test
