// tamsora exec: runs statements for their effect on a configured provider, in order, in one
// transaction unless --no-transaction; the first failure rolls the transaction back. The --arg
// values are bound to the parameters of each statement that has any.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "database_file_start.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "run_in_transaction.h"
#include "statement_input.h"

namespace tamsora::tool {

namespace {

struct TExecOptions {
  TProviderOptions Provider;
  std::vector<std::string> Statements;
  std::vector<std::string> Args;
  bool NoTransaction = false;
  std::int32_t Attempts = 1;
};

int RunExec(TExecOptions& options) {
  TakeDatabaseFile(options.Provider, options.Statements);
  std::vector<std::string> statements;
  for (const auto& argument : options.Statements) statements.push_back(StatementText(argument));
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      const std::vector<TVarRec> args = TextArguments(options.Args);
      const bool bracket = !options.NoTransaction && statements.size() > 1;
      TProgressBar progress("statements", static_cast<std::int64_t>(statements.size()),
                            TProgressBar::ShouldShow(options.Provider.Quiet));
      const auto runAll = [&] {
        for (const auto& sql : statements) {
          provider.ExecSQL(sql, args);
          progress.Advance();
        }
      };
      if (bracket) {
        RunInTransaction(provider, TTransactionEnd::Commit, runAll, options.Attempts);
      } else {
        runAll();
      }
    });
  }
  if (failure) throw *failure;
  return kExitOk;
}

}  // namespace

void AddExecCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TExecOptions>();
  CLI::App* command = tool.add_subcommand("exec", "Run statements on a provider for their effect");
  AddProviderOrDatabaseFileOptions(*command, options->Provider);
  command
      ->add_option("sql", options->Statements,
                   "[FILE.db] statements, run in order (\"-\": one read from standard input); "
                   "without --config, FILE.db is the database")
      ->required();
  AddArgOption(*command, options->Args, kBoundArgDescription);
  command->add_flag("--no-transaction", options->NoTransaction,
                    "run each statement on its own (default: all or none)");
  AddAttemptsOption(*command, options->Attempts);
  command->add_flag("-q,--quiet", options->Provider.Quiet, "no progress or notes on stderr");
  command->callback([options, &exitCode] { exitCode = RunExec(*options); });
}

}  // namespace tamsora::tool
