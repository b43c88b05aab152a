// tamsora rekey: re-encrypts the database file of a configured provider with a new key, also a
// plain file (run without a current key: --key-env ""); --decrypt stores it without encryption
// instead. Both keys come from the environment or prompts, never from the command line: the
// current one as for every command (--key-env, --ask-key), the new one from --new-key-env
// (TAMSORA_NEW_KEY) or --ask-new-key.
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "database_file_start.h"
#include "maintenance_of.h"
#include "provider_session.h"
#include "second_key.h"

namespace tamsora::tool {

namespace {

constexpr const char* kNewKey = "the new database key";

struct TRekeyOptions {
  TProviderOptions Provider;
  TSecondKeyOptions NewKey{.KeyVariable = "TAMSORA_NEW_KEY"};
  bool Decrypt = false;
};

// The key the file is to have: "" with --decrypt.
std::string NewKeyFromUser(const TRekeyOptions& options) {
  if (options.Decrypt) {
    if (options.NewKey.AskKey) {
      throw TToolError(kExitUsageError, "--decrypt and --ask-new-key exclude each other");
    }
    return {};
  }
  const std::optional<std::string> newKey = SecondKeyFromUser(options.NewKey, kNewKey);
  if (!newKey) {
    throw TToolError(kExitUsageError,
                     "no new key: set " +
                         (options.NewKey.KeyVariable.empty() ? std::string("--new-key-env")
                                                             : options.NewKey.KeyVariable) +
                         " or give --ask-new-key (or --decrypt)");
  }
  return *newKey;
}

int RunRekey(const TRekeyOptions& options) {
  const std::string newKey = NewKeyFromUser(options);
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    MaintenanceOf(provider, options.Provider.ProviderID)->ChangeKey(newKey);
  });
  return kExitOk;
}

}  // namespace

void AddRekeyCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TRekeyOptions>();
  CLI::App* command =
      tool.add_subcommand("rekey", "Re-encrypt the database file of a provider with a new key");
  AddProviderOrDatabaseOptions(*command, options->Provider);
  AddSecondKeyOptions(*command, options->NewKey, "new-key", kNewKey);
  command->add_flag("--decrypt", options->Decrypt,
                    "Store the database file without encryption (no new key is read)");
  command->callback([options, &exitCode] {
    TakeDatabaseArgument(options->Provider);
    exitCode = RunRekey(*options);
  });
}

}  // namespace tamsora::tool
