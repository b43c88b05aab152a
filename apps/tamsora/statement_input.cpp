/*
 * Supplies a command's SQL text and turns its repeated --arg values into statement arguments.
 */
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
  // Blanks and semicolons alone count as empty, so " ; " is refused; other text is returned
  // untrimmed.
  if (text.find_first_not_of(" \t\r\n;") == std::string::npos) {
    throw TToolError(kExitUsageError, "the SQL statement is empty");
  }
  return text;
}

void AddArgOption(CLI::App& command, std::vector<std::string>& values,
                  const std::string& description) {
  // One value per occurrence keeps --arg from swallowing a positional that follows; TakeAll
  // gathers the repeats.
  command.add_option("-a,--arg", values, description)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::vector<TVarRec> TextArguments(const std::vector<std::string>& values) {
  return {values.begin(), values.end()};
}

}  // namespace tamsora::tool
