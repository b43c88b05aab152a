#include "statement_input.h"

#include <iostream>
#include <iterator>

#include "tool_error.h"

namespace tamsora::tool {

std::string StatementText(const std::string& argument) {
  std::string text = argument;
  if (argument == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  if (text.find_first_not_of(" \t\r\n;") == std::string::npos) {
    throw TToolError(kExitUsageError, "the SQL statement is empty");
  }
  return text;
}

}  // namespace tamsora::tool
