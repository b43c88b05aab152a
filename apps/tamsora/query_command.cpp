// tamsora query: runs one query on a configured provider, its --arg values bound to its
// parameters, and writes its rows.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "database_file_start.h"
#include "provider_session.h"
#include "result_output.h"
#include "row_options.h"
#include "shell.h"
#include "statement_input.h"

namespace tamsora::tool {

namespace {

// Lives in a shared_ptr held by the command's callback, because the parser fills these members
// after AddQueryCommand has returned.
struct TQueryOptions {
  TProviderOptions Provider;
  // [FILE.db] SQL: the database file when there is no --config (database_file_start.h).
  std::vector<std::string> Arguments;
  std::vector<std::string> Args;
  TRowOptions Rows;
};

int RunQuery(TQueryOptions& options) {
  const bool implied = WithoutSQL(options.Provider, options.Arguments);
  if (implied && StandardInputIsTerminal()) return RunShell(options.Provider, options.Arguments);
  // Read before TakeDatabaseFile is given the options, so it tells how the user started the
  // command.
  const bool databaseFileStart = options.Provider.ConfigFile.empty();
  TakeDatabaseFile(options.Provider, options.Arguments, implied ? "" : "the SQL");
  options.Provider.Quiet = options.Rows.Quiet;
  // The parser admits up to two arguments; once the database file has been dealt with, exactly one
  // may be left, or none when the statement is implied.
  if (options.Arguments.size() != (implied ? 0U : 1U)) {
    throw TToolError(kExitUsageError, "query takes one SQL text");
  }
  // The text is complete before RunOnProvider opens the session, so waiting for standard input
  // does not keep a provider open.
  const std::string sql =
      implied ? ImpliedStatementText(databaseFileStart) : StatementText(options.Arguments.front());
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    const std::vector<TVarRec> args = TextArguments(options.Args);
    // The data set is a local of the work, so it is released before the session closes its
    // provider.
    const InterfacePtr<IDataSet> rows =
        options.Rows.Paged() ? provider.OpenSQL(sql, options.Rows.Offset, options.Rows.Limit, args)
                             : provider.OpenSQL(sql, args);
    WriteRows(*rows, options.Rows);
  });
  // Reached only when the query succeeded, since RunOnProvider throws its failure; a result that
  // could not be written then throws here instead of returning kExitOk.
  FlushStandardOutput();
  return kExitOk;
}

}  // namespace

void AddQueryCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TQueryOptions>();
  CLI::App* command = tool.add_subcommand("query", "Run a query on a provider and print its rows");
  AddProviderOrDatabaseFileOptions(*command, options->Provider);
  command
      ->add_option("sql", options->Arguments,
                   "[FILE.db] the query (\"-\" or none: read it from standard input; none on a "
                   "terminal: the shell); without --config, FILE.db is the database")
      ->expected(0, 2);
  AddArgOption(*command, options->Args, kBoundArgDescription);
  AddRowOptions(*command, options->Rows);
  // The callback shares ownership of the options but holds exitCode by reference, so the caller's
  // variable must live until parsing is over.
  command->callback([options, &exitCode] { exitCode = RunQuery(*options); });
}

}  // namespace tamsora::tool
