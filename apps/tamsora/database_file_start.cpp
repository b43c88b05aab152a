/*
 * Lets a command start from a database file or a server URI in place of a configuration. After
 * parsing, one of the two Take functions checks which options were given and stores the database
 * in the options, either as ConnectionURI or as DatabaseFile. DatabaseConfiguration and
 * ConfigureDatabaseProvider later both branch on whether ConnectionURI is empty, so they must get
 * the same options. The URI functions at the centre produce copies with the password hidden or
 * removed.
 */
#include "database_file_start.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tool_error.h"

namespace tamsora::tool {

namespace {

// Bare names: the system loader finds them (never the working directory).
constexpr const char* kPlainEngine = "libsqlite3.so.0";
constexpr const char* kEncryptionEnabledEngine = "libsqlcipher.so.0";

[[noreturn]] void FailUsage(const std::string& message) {
  throw TToolError(kExitUsageError, message);
}

// Stores database (a file or a URI) in options as the database to work on.
void TakeDatabase(TProviderOptions& options, const std::string& database) {
  if (database.empty()) FailUsage("the database file name is empty");
  if (IsConnectionURI(database)) {
    options.ConnectionURI = database;
  } else if (const std::size_t scheme = database.find("://");
             scheme != std::string::npos && scheme > 0 && database.find('/') == scheme + 1) {
    // Only the scheme is repeated: the rest may hold a password.
    FailUsage("\"" + database.substr(0, scheme) +
              "://\" is no database this tool opens: give a database file, or a server's "
              "postgresql:// URI");
  } else {
    // Works on the text of the path alone, so the file need not exist: "data/../a.db" in /w
    // becomes "/w/a.db".
    options.DatabaseFile = std::filesystem::absolute(database).lexically_normal().string();
  }
  // Options are taken once: after this, ConfigurationChosen would find a provider ID without a
  // configuration file and fail.
  options.ProviderID = kDatabaseProviderID;
}

// uri with the password of its user information ("user:password@") and of a "password=" query
// parameter replaced by replacement ("" leaves the password out: "user@", no parameter).
std::string WithPasswordAs(const std::string& uri, const std::string& replacement) {
  std::string result = uri;
  const std::size_t scheme = result.find("://");
  if (scheme == std::string::npos) return result;
  const std::size_t start = scheme + 3;
  // The user information can only stand before the first of these characters; with none of them,
  // the search runs to the end of the text.
  const std::size_t end = std::min(result.find_first_of("/?#", start), result.size());
  // The last "@" is the one before the host, so a password that holds an "@" is covered whole.
  const std::size_t at = result.rfind('@', end);
  const std::size_t colon = result.find(':', start);
  // A colon after the "@" belongs to the port, as in "u@h:5432", and is left alone.
  if (at != std::string::npos && at >= start && colon < at) {
    const std::size_t from = replacement.empty() ? colon : colon + 1;
    result.replace(from, at - from, replacement);
  }
  // The query's parameters, one by one: a password parameter is replaced, or left out.
  const std::size_t query = result.find('?');
  if (query == std::string::npos) return result;
  std::string kept = result.substr(0, query);
  const std::size_t queryEnd = std::min(result.find('#', query), result.size());
  // Stays "?" until a parameter is kept, so leaving the password out of "?password=x&a=1" gives
  // "?a=1", and a query with nothing else loses its question mark too.
  char separator = '?';
  for (std::size_t begin = query + 1; begin <= queryEnd;) {
    const std::size_t next = std::min(result.find('&', begin), queryEnd);
    std::string parameter = result.substr(begin, next - begin);
    if (parameter.rfind("password=", 0) == 0) {
      parameter = replacement.empty() ? std::string() : "password=" + replacement;
    }
    if (!parameter.empty()) {
      kept += separator + parameter;
      separator = '&';
    }
    // Steps over the "&"; after the last parameter this passes queryEnd and ends the loop. Empty
    // parameters are dropped on the way.
    begin = next + 1;
  }
  return kept + result.substr(queryEnd);
}

// True when options name a configuration file: then --provider must be given with it; without
// one, --provider must not be given either.
bool ConfigurationChosen(const TProviderOptions& options) {
  if (!options.ConfigFile.empty()) {
    if (options.ProviderID.empty()) FailUsage("--provider is required with --config");
    return true;
  }
  if (!options.ProviderID.empty()) FailUsage("--config is required with --provider");
  return false;
}

}  // namespace

void AddProviderOrDatabaseFileOptions(CLI::App& command, TProviderOptions& options) {
  AddProviderOptions(command, options);
  // The options must have been added by the call above, since get_option throws for an unknown
  // name. That the two are given together is checked after parsing, by ConfigurationChosen.
  command.get_option("--provider")->required(false);
  command.get_option("--config")->required(false);
}

void AddProviderOrDatabaseOptions(CLI::App& command, TProviderOptions& options) {
  AddProviderOrDatabaseFileOptions(command, options);
  command.add_option("database", options.DatabaseArgument,
                     "the database file, or a server's postgresql:// URI, in place of --config "
                     "and --provider");
}

bool IsConnectionURI(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::string MaskedURI(const std::string& uri) { return WithPasswordAs(uri, "********"); }

std::string URIWithoutPassword(const std::string& uri) { return WithPasswordAs(uri, ""); }

void TakeDatabaseFile(TProviderOptions& options, std::vector<std::string>& arguments,
                      const std::string& rest) {
  if (ConfigurationChosen(options)) return;
  // One argument is enough when nothing follows the database, otherwise two: "a.db" alone with
  // rest "the SQL" is 1 < 2 and fails.
  if (arguments.size() < (rest.empty() ? 1U : 2U)) {
    const std::string what = rest.empty() ? std::string() : " and " + rest;
    FailUsage("give a database file (or a postgresql:// URI)" + what +
              ", or --config FILE --provider ID" + what);
  }
  TakeDatabase(options, arguments.front());
  // What remains are the command's own arguments, in their order; with a configuration the list is
  // left untouched above.
  arguments.erase(arguments.begin());
}

void TakeDatabaseArgument(TProviderOptions& options) {
  // Must come before ConfigurationChosen, which would accept the configuration and leave the
  // database argument ignored without a word.
  if (!options.ConfigFile.empty() && !options.DatabaseArgument.empty()) {
    FailUsage("give either a database or --config and --provider, not both");
  }
  if (ConfigurationChosen(options)) return;
  if (options.DatabaseArgument.empty()) {
    FailUsage("give a database file (or a postgresql:// URI), or --config FILE --provider ID");
  }
  TakeDatabase(options, options.DatabaseArgument);
}

std::string DatabaseConfiguration(const TProviderOptions& options, bool keyed) {
  nlohmann::json provider;
  if (!options.ConnectionURI.empty()) {
    provider = {{"class", "TPostgresDataProvider"}};
  } else {
    // Only a file depends on keyed: it selects the engine library and requires encryption along
    // with it, so a key is not paired with the plain engine.
    provider = {{"class", "TSQLiteDataProvider"},
                {"LibName", keyed ? kEncryptionEnabledEngine : kPlainEngine},
                {"RequireEncryption", keyed},
                {"BusyTimeout", kDefaultBusyTimeout},
                {"TypeByStorageClass", true}};
  }
  // The result has the shape {"objects": {"database": {...}}}; the explicit object() keeps the
  // single pair from being read as an array.
  const nlohmann::json configuration = {
      {"objects", nlohmann::json::object({{kDatabaseProviderID, provider}})}};
  return configuration.dump(2);
}

void ConfigureDatabaseProvider(TObject& provider, const TProviderOptions& options) {
  // The same test as in DatabaseConfiguration, so that the property set here belongs to the class
  // chosen there.
  if (!options.ConnectionURI.empty()) {
    SetPropValue(provider, "ConnectionString", Variant(options.ConnectionURI));
  } else {
    SetPropValue(provider, "DataBaseFile", Variant(options.DatabaseFile));
  }
}

}  // namespace tamsora::tool
