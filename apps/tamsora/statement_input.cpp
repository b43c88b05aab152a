/*
 * Fetches the SQL text a command runs, from its argument, a file or standard input, and prepares
 * the --arg values bound to it. Reads are limited to kMaxStatementBytes, and a text that is larger
 * or cannot be read becomes a usage error, never a cut statement. ImpliedStatementText reads
 * through ScriptFileText; the two statement functions refuse text without SQL, while
 * ScriptFileText hands an empty script back as it is.
 */
#include "statement_input.h"

#include <utility>

#include "platform/bounded_read.h"
#include "tool_error.h"

namespace tamsora::tool {

std::string StatementText(const std::string& argument) {
  std::string text = argument;
  if (argument == "-") {
    platform::TBoundedRead read = platform::ReadStandardInputUpTo(kMaxStatementBytes);
    if (read.Outcome == platform::TBoundedRead::TOutcome::TooLarge) {
      throw TToolError(kExitUsageError, "the statement on standard input is more than " +
                                            std::to_string(kMaxStatementBytes) +
                                            " bytes, over the limit of a statement");
    }
    if (read.Outcome == platform::TBoundedRead::TOutcome::Failed) {
      throw TToolError(kExitUsageError, "cannot read the statement: " + read.Error);
    }
    text = std::move(read.Bytes);
  }
  // Blanks and semicolons alone count as empty, so " ; ;" is refused whether it came as the
  // argument or from standard input.
  if (text.find_first_not_of(" \t\r\n;") == std::string::npos) {
    throw TToolError(kExitUsageError, "the SQL statement is empty");
  }
  return text;
}

std::string ImpliedStatementText(bool databaseFileStart) {
  std::string text = ScriptFileText("-");
  if (text.find_first_not_of(" \t\r\n;") == std::string::npos) {
    throw TToolError(
        kExitUsageError,
        std::string(databaseFileStart ? "give a database file (or a postgresql:// URI) and the SQL"
                                      : "give the SQL") +
            " (as an argument or on standard input)");
  }
  return text;
}

std::string ScriptFileText(const std::string& file) {
  platform::TBoundedRead read = file == "-" ? platform::ReadStandardInputUpTo(kMaxStatementBytes)
                                            : platform::ReadFileUpTo(file, kMaxStatementBytes);
  if (read.Outcome == platform::TBoundedRead::TOutcome::TooLarge) {
    throw TToolError(kExitUsageError, file + ": more than " + std::to_string(kMaxStatementBytes) +
                                          " bytes, over the limit of a script");
  }
  if (read.Outcome == platform::TBoundedRead::TOutcome::Failed) {
    throw TToolError(kExitUsageError, "cannot read the script: " + read.Error);
  }
  // Bytes is a member, which a plain return would copy.
  return std::move(read.Bytes);
}

void AddArgOption(CLI::App& command, std::vector<std::string>& values,
                  const std::string& description) {
  // One value per -a keeps the option from taking the arguments after it; TakeAll makes "-a x -a
  // y" give x, then y.
  command.add_option("-a,--arg", values, description)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::vector<TVarRec> TextArguments(const std::vector<std::string>& values) {
  return {values.begin(), values.end()};
}

}  // namespace tamsora::tool
