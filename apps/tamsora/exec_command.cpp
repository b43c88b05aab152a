// tamsora exec: runs SQL for its effect on a provider: each text (an argument, standard input or
// a --file) may hold several statements, cut where the provider's engine ends them
// (sql_script.h); all run in order, in one transaction unless --no-transaction; the first
// failure names its statement and rolls the transaction back. The --arg values are bound to the
// parameters of each statement that has any. Without SQL the statements come from standard
// input, or the shell starts when that is a terminal.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "database_file_start.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "readable_message.h"
#include "run_in_transaction.h"
#include "shell.h"
#include "sql_script.h"
#include "statement_input.h"

namespace tamsora::tool {

namespace {

struct TExecOptions {
  TProviderOptions Provider;
  std::vector<std::string> Statements;
  std::string File;
  std::vector<std::string> Args;
  bool NoTransaction = false;
  std::int32_t Attempts = 1;
};

int RunExec(TExecOptions& options) {
  const bool implied = WithoutSQL(options.Provider, options.Statements) && options.File.empty();
  if (implied && StandardInputIsTerminal()) return RunShell(options.Provider, options.Statements);
  const bool databaseFileStart = options.Provider.ConfigFile.empty();
  TakeDatabaseFile(options.Provider, options.Statements,
                   !implied && options.File.empty() ? "the SQL" : "");
  std::vector<std::string> texts;
  for (const auto& argument : options.Statements) texts.push_back(StatementText(argument));
  if (implied) texts.push_back(ImpliedStatementText(databaseFileStart));
  if (!options.File.empty()) texts.push_back(ScriptFileText(options.File));
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      std::vector<std::string> statements;
      for (const auto& text : texts) {
        for (auto& statement : ScriptStatements(provider, text)) {
          statements.push_back(std::move(statement));
        }
      }
      const std::vector<TVarRec> args = TextArguments(options.Args);
      const bool bracket = !options.NoTransaction && statements.size() > 1;
      TProgressBar progress("statements", static_cast<std::int64_t>(statements.size()),
                            TProgressBar::ShouldShow(options.Provider.Quiet));
      std::size_t current = 0;  // the statement running
      const auto runAll = [&] {
        for (current = 0; current < statements.size(); ++current) {
          provider.ExecSQL(statements[current], args);
          progress.Advance();
        }
      };
      try {
        if (bracket) {
          RunInTransaction(provider, TTransactionEnd::Commit, runAll, options.Attempts);
        } else {
          runAll();
        }
      } catch (const std::exception& error) {
        if (statements.size() == 1) throw;  // the one statement needs no name
        session.Reported(error.what());     // told to the user in the failure below
        const TToolError failure =
            StatementFailure(statements[current], current + 1, ReadableMessage(error.what()));
        throw TToolError(
            failure.ExitCode(),
            std::string(failure.what()) + (bracket ? " (all statements were rolled back)" : ""));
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
  command->add_option("sql", options->Statements,
                      "[FILE.db] SQL texts, each of one or more statements, run in order (\"-\": "
                      "read from standard input; none: standard input, or the shell on a "
                      "terminal); without --config, FILE.db is the database");
  command->add_option("--file", options->File,
                      "a script file of statements, run after the texts (\"-\": standard input)");
  AddArgOption(*command, options->Args, kBoundArgDescription);
  command->add_flag("--no-transaction", options->NoTransaction,
                    "run each statement on its own (default: all or none)");
  AddAttemptsOption(*command, options->Attempts);
  command->add_flag("-q,--quiet", options->Provider.Quiet, "no progress or notes on stderr");
  command->callback([options, &exitCode] { exitCode = RunExec(*options); });
}

}  // namespace tamsora::tool
