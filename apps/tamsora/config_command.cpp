// tamsora config new DATABASE: writes to standard output the host configuration of the provider
// that the tool makes for DATABASE (a file or a server's URI; database_file_start.h), to start a
// configuration of one's own from. A file's name is written absolute; the engine is the one the
// start would choose now (the encryption-enabled one when a key is given in the key variable or
// --ask-key is named; the key itself is neither read nor written). A password in a URI is left
// out of what is written.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "database_file_start.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

int RunConfigNew(TProviderOptions& options) {
  TakeDatabaseArgument(options);
  const char* key =
      options.KeyVariable.empty() ? nullptr : std::getenv(options.KeyVariable.c_str());
  const bool keyed = options.AskKey || (key != nullptr && *key != '\0');
  nlohmann::json configuration = nlohmann::json::parse(DatabaseConfiguration(options, keyed));
  nlohmann::json& provider = configuration["objects"][kDatabaseProviderID];
  if (!options.ConnectionURI.empty()) {
    const std::string written = URIWithoutPassword(options.ConnectionURI);
    provider["ConnectionString"] = written;
    if (written != options.ConnectionURI && !options.Quiet) {
      std::cerr << "tamsora: note: the password in the URI is left out of the configuration; "
                   "give it with --ask-key when you use it\n";
    }
  } else {
    provider["DataBaseFile"] = options.DatabaseFile;
  }
  try {
    std::cout << configuration.dump(2) << "\n";
  } catch (const nlohmann::json::exception&) {
    throw TToolError(kExitUsageError,
                     "the database's name is no UTF-8 text, which a configuration cannot hold");
  }
  std::cout.flush();
  return std::cout ? kExitOk : kExitDataError;
}

}  // namespace

void AddConfigCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TProviderOptions>();
  CLI::App* config = tool.add_subcommand("config", "Write host configurations");
  config->require_subcommand(1);
  CLI::App* command = config->add_subcommand(
      "new", "Write the configuration of the provider the tool makes for a database file or URI");
  command
      ->add_option("database", options->DatabaseArgument,
                   "the database file, or a server's postgresql:// URI")
      ->required();
  command
      ->add_option("--key-env", options->KeyVariable,
                   "environment variable holding the database key: when it is set, the "
                   "configuration is for an encrypted database")
      ->capture_default_str();
  command->add_flag("--ask-key", options->AskKey,
                    "the configuration is for an encrypted database (nothing is asked)");
  command->add_flag("-q,--quiet", options->Quiet, "no notes on stderr");
  command->callback([options, &exitCode] { exitCode = RunConfigNew(*options); });
}

}  // namespace tamsora::tool
