// tamsora check: looks at the database file of a configured provider (the engine's integrity
// check, see check_sections.h) and writes the report; exit code 1 when the file is damaged.
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "check_sections.h"
#include "commands.h"
#include "database_file_start.h"
#include "provider_session.h"
#include "result_output.h"

namespace tamsora::tool {

namespace {

int RunCheck(const TProviderOptions& options) {
  std::optional<TToolError> failure;
  std::ostringstream report;
  bool passed = true;
  {
    TProviderSession session(options);
    failure = session.Run([&](IDataProvider& provider) {
      const TCheckTarget target{provider, options.ProviderID};
      for (const TCheckSection section : kCheckSections) {
        passed = section(target, report) && passed;
      }
    });
  }
  std::cout << report.str();
  if (failure) throw *failure;
  FlushStandardOutput();
  return passed ? kExitOk : kExitDataError;
}

}  // namespace

void AddCheckCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TProviderOptions>();
  CLI::App* command = tool.add_subcommand(
      "check", "Check the database file of a provider (exit code 1 when it is damaged)");
  AddProviderOrDatabaseOptions(*command, *options);
  command->callback([options, &exitCode] {
    TakeDatabaseArgument(*options);
    exitCode = RunCheck(*options);
  });
}

}  // namespace tamsora::tool
