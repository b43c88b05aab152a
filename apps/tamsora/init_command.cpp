// tamsora init: makes a configured connection, which opens its provider and runs its database
// initializer, and reports what the initializer did as the provider's log shows it: the
// condition queries it checked, the statements it ran, and whether they were applied (one
// transaction) or rolled back.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "configured_provider.h"
#include "provider_session.h"
#include "result_output.h"
#include "session_log.h"
#include "tamsora/db_connection.h"
#include "tamsora/hostkit/configuration.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/object.h"

namespace tamsora::tool {

namespace {

struct TInitOptions {
  TProviderOptions Session;
  std::string ConnectionID;
};

// What the initializer did, from the log calls made while the connection was configured.
struct TInitReport {
  std::vector<std::string> Lines;  // "checked: <query>", "ran: <statement>"
  std::size_t Statements = 0;
  bool Began = false;
  bool Committed = false;
  std::optional<std::string> Error;  // the first error report
};

// The provider reports its own transaction statements as statements too; they are steps of the
// transaction, not of the initializer.
bool IsTransactionStatement(const std::string& sql) {
  return sql.starts_with("BEGIN") || sql.starts_with("COMMIT") || sql.starts_with("ROLLBACK");
}

TInitReport ReportOf(const std::vector<hostkit::TDBLogCall>& calls) {
  TInitReport report;
  for (const hostkit::TDBLogCall& call : calls) {
    if (call.Method == "LogSQL" && !IsTransactionStatement(call.Text)) {
      report.Lines.push_back((report.Began ? "ran: " : "checked: ") + OneLine(call.Text));
      if (report.Began) ++report.Statements;
    } else if (call.Method == "LogTransaction") {
      if (call.Action == static_cast<std::uint8_t>(TDBLogAction::Begin)) report.Began = true;
      if (call.Action == static_cast<std::uint8_t>(TDBLogAction::Commit)) report.Committed = true;
    } else if (call.Method == "LogError" && !report.Error) {
      report.Error = call.Text;
    }
  }
  return report;
}

int RunInit(const TInitOptions& options) {
  TProviderOptions session = options.Session;
  session.ProviderID = ProviderOfConnection(options.Session.ConfigFile, options.ConnectionID);
  std::optional<TToolError> failure;
  {
    TProviderSession hosted(session);
    failure = hosted.Run([&](IDataProvider&) {
      hosted.Log().StartRecording();
      const auto connection = hosted.ConfiguredObject<IDBConnection>(options.ConnectionID);
      const std::vector<hostkit::TDBLogCall> calls = hosted.Log().StopRecording();
      if (!GetPropValue(*connection->GetObject(), "DBInitializer").AsInterface()) {
        throw TToolError(kExitUsageError,
                         hostkit::ObjectPlace(options.ConnectionID) +
                             ".DBInitializer: not set; the connection has no initializer to run");
      }
      const TInitReport report = ReportOf(calls);
      for (const std::string& line : report.Lines) std::cout << line << "\n";
      if (report.Error) {
        hosted.Reported(*report.Error);
        throw TToolError(kExitDataError,
                         (report.Began ? "the initializer rolled its statements back: "
                                       : "the initializer could not check its conditions, "
                                         "nothing ran: ") +
                             OneLine(*report.Error));
      }
      if (report.Committed) {
        std::cout << "applied " << report.Statements
                  << (report.Statements == 1 ? " statement" : " statements")
                  << " in one transaction\n";
      } else {
        std::cout << "nothing to apply: no initialization's conditions held\n";
      }
    });
  }
  if (failure) throw *failure;
  FlushStandardOutput();
  return kExitOk;
}

}  // namespace

void AddInitCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TInitOptions>();
  CLI::App* command = tool.add_subcommand(
      "init", "Open a connection, run its database initializer and report what it applied");
  command
      ->add_option("--connection", options->ConnectionID,
                   "ID of the connection in the configuration")
      ->required();
  AddSessionOptions(*command, options->Session);
  command->callback([options, &exitCode] { exitCode = RunInit(*options); });
}

}  // namespace tamsora::tool
