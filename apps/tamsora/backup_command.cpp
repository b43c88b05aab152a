// tamsora backup: copies the database file of a configured provider to a target file while
// other programs keep using it. The copy is keyed with the provider's key, or with a key of its
// own from --copy-key-env or --ask-copy-key (never from the command line).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "database_file_start.h"
#include "maintenance_of.h"
#include "provider_session.h"
#include "second_key.h"

namespace tamsora::tool {

namespace {

constexpr const char* kCopyKey = "the backup copy's key";

struct TBackupOptions {
  TProviderOptions Provider;
  // [DATABASE] TARGET: the database when there is no --config (database_file_start.h).
  std::vector<std::string> Arguments;
  TSecondKeyOptions CopyKey;
};

int RunBackup(TBackupOptions& options) {
  TakeDatabaseFile(options.Provider, options.Arguments, "the copy's file");
  if (options.Arguments.size() != 1) throw TToolError(kExitUsageError, "backup takes one copy");
  const std::string& target = options.Arguments.front();
  const std::optional<std::string> copyKey = SecondKeyFromUser(options.CopyKey, kCopyKey);
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    const InterfacePtr<IDatabaseMaintenance> maintenance =
        MaintenanceOf(provider, options.Provider.ProviderID);
    if (copyKey) {
      maintenance->Backup(target, *copyKey);
    } else {
      maintenance->Backup(target);
    }
  });
  return kExitOk;
}

}  // namespace

void AddBackupCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TBackupOptions>();
  CLI::App* command =
      tool.add_subcommand("backup", "Copy the database file of a provider while it is in use");
  AddProviderOrDatabaseFileOptions(*command, options->Provider);
  command
      ->add_option("target", options->Arguments,
                   "[DATABASE] the copy (replaced once it is complete); without --config, "
                   "DATABASE is the database file")
      ->required()
      ->expected(1, 2);
  AddSecondKeyOptions(*command, options->CopyKey, "copy-key", kCopyKey);
  command->callback([options, &exitCode] { exitCode = RunBackup(*options); });
}

}  // namespace tamsora::tool
