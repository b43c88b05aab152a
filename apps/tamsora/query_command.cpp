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
#include "statement_input.h"

namespace tamsora::tool {

namespace {

struct TQueryOptions {
  TProviderOptions Provider;
  // [FILE.db] SQL: the database file when there is no --config (database_file_start.h).
  std::vector<std::string> Arguments;
  std::vector<std::string> Args;
  TRowOptions Rows;
};

int RunQuery(TQueryOptions& options) {
  TakeDatabaseFile(options.Provider, options.Arguments);
  options.Provider.Quiet = options.Rows.Quiet;
  if (options.Arguments.size() != 1) throw TToolError(kExitUsageError, "query takes one SQL text");
  const std::string sql = StatementText(options.Arguments.front());
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    const std::vector<TVarRec> args = TextArguments(options.Args);
    const InterfacePtr<IDataSet> rows =
        options.Rows.Paged() ? provider.OpenSQL(sql, options.Rows.Offset, options.Rows.Limit, args)
                             : provider.OpenSQL(sql, args);
    WriteRows(*rows, options.Rows);
  });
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
                   "[FILE.db] the query (\"-\": read it from standard input); without --config, "
                   "FILE.db is the database")
      ->required()
      ->expected(1, 2);
  AddArgOption(*command, options->Args, kBoundArgDescription);
  AddRowOptions(*command, options->Rows);
  command->callback([options, &exitCode] { exitCode = RunQuery(*options); });
}

}  // namespace tamsora::tool
