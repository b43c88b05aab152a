#include "database_file_start.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tamsora/object.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

// Bare names: the system loader finds them (never the working directory).
constexpr const char* kPlainEngine = "libsqlite3.so.0";
constexpr const char* kEncryptionEnabledEngine = "libsqlcipher.so.0";

[[noreturn]] void FailUsage(const std::string& message) {
  throw TToolError(kExitUsageError, message);
}

}  // namespace

void AddProviderOrDatabaseFileOptions(CLI::App& command, TProviderOptions& options) {
  AddProviderOptions(command, options);
  command.get_option("--provider")->required(false);
  command.get_option("--config")->required(false);
}

void TakeDatabaseFile(TProviderOptions& options, std::vector<std::string>& arguments,
                      bool needsSQL) {
  if (!options.ConfigFile.empty()) {
    if (options.ProviderID.empty()) FailUsage("--provider is required with --config");
    return;
  }
  if (!options.ProviderID.empty()) FailUsage("--config is required with --provider");
  if (arguments.size() < (needsSQL ? 2U : 1U)) {
    FailUsage("give a database file and the SQL (or --config FILE --provider ID and the SQL)");
  }
  if (arguments.front().empty()) FailUsage("the database file name is empty");
  options.DatabaseFile = std::filesystem::absolute(arguments.front()).lexically_normal().string();
  options.ProviderID = kDatabaseFileProviderID;
  arguments.erase(arguments.begin());
}

std::string DatabaseFileConfiguration() {
  const nlohmann::json configuration = {
      {"objects",
       nlohmann::json::object({{kDatabaseFileProviderID, {{"class", "TSQLiteDataProvider"}}}})}};
  return configuration.dump();
}

void ConfigureDatabaseFileProvider(TObject& provider, const std::string& databaseFile, bool keyed) {
  // Set as a property, not through the configuration text: a file name may hold bytes that are
  // no UTF-8, which JSON cannot carry.
  SetPropValue(provider, "DataBaseFile", Variant(databaseFile));
  SetPropValue(provider, "LibName",
               Variant(std::string(keyed ? kEncryptionEnabledEngine : kPlainEngine)));
  SetPropValue(provider, "RequireEncryption", Variant(keyed));
}

}  // namespace tamsora::tool
