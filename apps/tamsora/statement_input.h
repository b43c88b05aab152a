// The SQL text of a command, the argument as given or standard input when it is "-", and the
// --arg values a command binds to it. Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "tamsora/args.h"

namespace tamsora::tool {

// The largest statement read from standard input, in bytes.
inline constexpr std::size_t kMaxStatementBytes = std::size_t{64} << 20;

// argument, or the whole of standard input for "-" (read up to kMaxStatementBytes). Throws
// TToolError (usage) for an empty statement, and for one on standard input that cannot be read
// or is longer.
[[nodiscard]] std::string StatementText(const std::string& argument);

// The SQL of a command given none as an argument: the whole of standard input (as
// StatementText("-")). Empty input is refused with a TToolError (usage) that asks for the SQL,
// and for the database file too with databaseFileStart (the command had no --config).
[[nodiscard]] std::string ImpliedStatementText(bool databaseFileStart);

// The whole content of a script file ("-": standard input), up to kMaxStatementBytes. Throws
// TToolError (usage) naming the file when it cannot be read or is longer.
[[nodiscard]] std::string ScriptFileText(const std::string& file);

// Adds -a,--arg VALUE to command: repeatable, the values kept in order in values. --arg=VALUE
// takes a value that starts with "-".
void AddArgOption(CLI::App& command, std::vector<std::string>& values,
                  const std::string& description);

// The help of --arg for commands that bind the values to the statement's parameters.
inline constexpr const char* kBoundArgDescription =
    "value for the statement's parameters in order: ?1, ?2, ... on SQLite, $1, $2, ... on "
    "PostgreSQL (repeat the option); bound as text, never read as SQL";

// values as text arguments, in order. They refer to values, which must outlive them.
[[nodiscard]] std::vector<TVarRec> TextArguments(const std::vector<std::string>& values);

}  // namespace tamsora::tool
