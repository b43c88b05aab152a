#include "support/shell_command.h"

#include <cstdlib>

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

}  // namespace tamsora::test
