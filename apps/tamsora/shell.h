// tamsora shell: an interactive session on one provider. Lines are read (with editing and
// history on a terminal, line_input.h), statements run when a ";" ends them where the engine
// ends them (runtime/sql_statements.h), and their rows are written in the session's output
// style; dot commands (.help lists them) look at the schema from the engine's catalogue on
// either provider, change the output, and read or write files. An error is reported on stderr
// and the session goes on. Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "provider_session.h"

namespace tamsora::tool {

void AddShellCommand(CLI::App& tool, int& exitCode);

// True when arguments hold no SQL: nothing but the database file, or nothing at all with
// --config.
[[nodiscard]] bool WithoutSQL(const TProviderOptions& options,
                              const std::vector<std::string>& arguments);

// True when standard input is a terminal.
[[nodiscard]] bool StandardInputIsTerminal();

// Runs the shell on the provider of options; arguments hold the database file when there is no
// --config (database_file_start.h). Returns the exit code: 0 at .quit or the end of input.
int RunShell(TProviderOptions options, std::vector<std::string> arguments);

}  // namespace tamsora::tool
