// tamsora run: runs a statement of a configured data control's SQL map by its ID, with --arg
// values for its placeholders. Without --exec the statement runs as a query (GetDataSet) and its
// rows are written as by query; a statement that returns no columns (an update) has then run
// once all the same and writes nothing. With --exec it runs for its effect (Execute) and writes
// nothing. Unknown IDs, and fewer values than the statement's placeholders refer to, are refused
// before anything runs (the data control's connection, and so its initializer, included).
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "configured_provider.h"
#include "provider_session.h"
#include "result_output.h"
#include "row_options.h"
#include "runtime/message_text.h"
#include "statement_input.h"
#include "tamsora/args.h"
#include "tamsora/data_control.h"

namespace tamsora::tool {

namespace {

struct TRunOptions {
  TProviderOptions Session;
  std::string ControlID;
  std::string StatementID;
  std::vector<std::string> Args;
  bool Exec = false;
  TRowOptions Rows;
};

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// How many values the placeholders of sql refer to: one more than the highest n of the
// "Param[n]" references (any letter case) in its "#{...}" blocks, up to the first empty block,
// where the expansion stops. References in the values themselves are not counted.
std::size_t ReferencedArgCount(const std::string& sql) {
  std::size_t count = 0;
  std::size_t open = sql.find("#{");
  while (open != std::string::npos) {
    const std::size_t close = sql.find('}', open + 2);
    if (close == std::string::npos || close == open + 2) break;
    const std::string block = AsciiLower(sql.substr(open + 2, close - open - 2));
    for (std::size_t at = block.find("param["); at != std::string::npos;
         at = block.find("param[", at + 1)) {
      std::size_t digit = at + 6;
      std::size_t index = 0;
      while (digit < block.size() && std::isdigit(static_cast<unsigned char>(block[digit])) &&
             index < 1'000'000) {
        index = index * 10 + static_cast<std::size_t>(block[digit] - '0');
        ++digit;
      }
      if (digit > at + 6 && digit < block.size() && block[digit] == ']') {
        count = std::max(count, index + 1);
      }
    }
    open = sql.find("#{", close + 1);
  }
  return count;
}

[[noreturn]] void FailUnknownStatement(const TRunOptions& options,
                                       const std::vector<TMappedStatement>& statements) {
  std::string known;
  for (const TMappedStatement& statement : statements) {
    known += (known.empty() ? "" : ", ") + statement.ID;
  }
  throw TToolError(
      kExitUsageError,
      "the SQL map of data control \"" + runtime::TextForMessage(options.ControlID) +
          "\" has no statement \"" + runtime::TextForMessage(options.StatementID) + "\"" +
          (known.empty() ? "" : " (its statements: " + runtime::TextForMessage(known) + ")"));
}

// Refuses, before the data control and its connection are made, a statement ID that the
// configured map does not hold (ASCII letter case ignored, as the map matches) and fewer values
// than the statement's placeholders refer to.
void CheckConfiguredStatement(const TRunOptions& options,
                              const std::vector<TMappedStatement>& statements) {
  const auto found = std::find_if(statements.begin(), statements.end(), [&](const auto& entry) {
    return AsciiLower(entry.ID) == AsciiLower(options.StatementID);
  });
  if (found == statements.end() || found->SQL.find_first_not_of(" \t\r\n") == std::string::npos) {
    FailUnknownStatement(options, statements);
  }
  if (const std::size_t needed = ReferencedArgCount(found->SQL); needed > options.Args.size()) {
    throw TToolError(kExitUsageError, "statement \"" +
                                          runtime::TextForMessage(options.StatementID) +
                                          "\" refers to Param[" + std::to_string(needed - 1) +
                                          "]: give " + std::to_string(needed) + " --arg values (" +
                                          std::to_string(options.Args.size()) + " given)");
  }
}

int RunMapped(const TRunOptions& options) {
  TProviderOptions session = options.Session;
  session.Quiet = options.Rows.Quiet;
  session.ProviderID = ProviderOfControl(options.Session.ConfigFile, options.ControlID);
  const std::vector<TMappedStatement> statements =
      MappedStatements(options.Session.ConfigFile, options.ControlID);
  CheckConfiguredStatement(options, statements);
  std::optional<TToolError> failure;
  {
    TProviderSession hosted(session);
    failure = hosted.Run([&](IDataProvider&) {
      const auto control = hosted.ConfiguredObject<IDataControl>(options.ControlID);
      if (control->GetSQL(options.StatementID).empty()) FailUnknownStatement(options, statements);
      // Each value is a text argument: the expansion places it as a value, never as SQL.
      const std::vector<TVarRec> args = TextArguments(options.Args);
      if (options.Exec) {
        static_cast<void>(control->Execute(options.StatementID, args));
        return;
      }
      const InterfacePtr<IDataSet> rows =
          options.Rows.Paged() ? control->GetDataSet(options.StatementID, args, options.Rows.Offset,
                                                     options.Rows.Limit)
                               : control->GetDataSet(options.StatementID, args);
      WriteRows(*rows, options.Rows);
    });
  }
  if (failure) throw *failure;
  FlushStandardOutput();
  return kExitOk;
}

}  // namespace

void AddRunCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TRunOptions>();
  CLI::App* command = tool.add_subcommand(
      "run", "Run a statement of a data control's SQL map by its ID, with argument values");
  command
      ->add_option("--control", options->ControlID, "ID of the data control in the configuration")
      ->required();
  AddSessionOptions(*command, options->Session);
  command->add_option("statement", options->StatementID, "ID of the statement in the SQL map")
      ->required();
  AddArgOption(*command, options->Args,
               "value for Param[0], Param[1], ... in order (repeat the option); placed as a "
               "value, never as SQL");
  CLI::Option* exec = command->add_flag(
      "--exec", options->Exec, "run the statement for its effect (default: a query; print rows)");
  for (CLI::Option* rowOption : AddRowOptions(*command, options->Rows)) {
    if (rowOption->get_name() != "--quiet") exec->excludes(rowOption);
  }
  command->callback([options, &exitCode] { exitCode = RunMapped(*options); });
}

}  // namespace tamsora::tool
