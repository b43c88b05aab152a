#include "provider_session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "configured_provider.h"
#include "database_file_start.h"
#include "platform/terminal.h"
#include "runtime/message_text.h"
#include "second_key.h"
#include "session_log.h"
#include "tamsora/exceptions.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/hostkit/module_location.h"
#include "tamsora/object.h"
#include "tamsora/postgres_exception.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

[[noreturn]] void FailSetUp(const std::string& message) {
  throw TToolError(kExitUsageError, message);
}

// Whether object takes a database key as its Password: the SQLite provider and its
// descendants. Any other provider's Password is a server's password, which a database key
// never becomes.
bool TakesDatabaseKey(const TObject& object) {
  for (const TClassInfo* info = &object.ClassInfo(); info != nullptr; info = info->Parent()) {
    if (info->Name() == "TSQLiteDataProvider") return true;
  }
  return false;
}

// The key the user gave outside the command line, exactly as given; nothing when none was
// given (the configuration's Password then stays as it is). The prompt serves every provider;
// the environment variable only one that takes a database key. An empty or blank key is refused.
std::optional<std::string> KeyFromUser(const TProviderOptions& options, bool databaseKey) {
  if (options.AskKey) {
    KeepOutOfCoreDumps();
    auto key = platform::ReadSecretLine((databaseKey ? "Key for " : "Password for ") +
                                        options.ProviderID + ": ");
    if (!key) FailSetUp("--ask-key needs a terminal to read the key from");
    if (IsBlankKey(*key)) {
      FailSetUp(
          "the key typed at the prompt is empty or blank; to run without a key, leave out "
          "--ask-key");
    }
    return key;
  }
  if (!databaseKey || options.KeyVariable.empty()) return std::nullopt;
  const char* value = std::getenv(options.KeyVariable.c_str());
  if (value == nullptr) return std::nullopt;
  KeepOutOfCoreDumps();
  std::string key(value);
  if (IsBlankKey(key)) {
    FailSetUp("the key in " + options.KeyVariable + " is empty or blank; to run without a key, " +
              "unset " + options.KeyVariable + " or give --key-env \"\"");
  }
  return key;
}

// The failure of opening the provider: a connection that the database or the server refused
// (the server provider's errors carry a SQLSTATE then) is a data error; anything else (a
// library that does not load, a bad setting) is the configuration's.
TToolError OpenFailure(const std::exception& error) {
  const auto* server = dynamic_cast<const EPostgresException*>(&error);
  const bool refused = server != nullptr && !server->SQLState().empty();
  return TToolError(refused ? kExitDataError : kExitUsageError, error.what());
}

// Whether the database file of object (its DataBaseFile against appPath) does not exist yet or
// is empty: the open is about to create it.
bool IsNewDatabase(TObject& object, const std::filesystem::path& appPath) {
  const std::string name = GetPropValue(object, "DataBaseFile").AsString();
  if (name.empty()) return false;  // a temporary database, reported by the provider
  std::error_code error;
  const std::filesystem::path file = appPath / name;
  if (!std::filesystem::exists(file, error)) return !error;
  return std::filesystem::file_size(file, error) == 0 && !error;
}

}  // namespace

void AddProviderOptions(CLI::App& command, TProviderOptions& options) {
  command
      .add_option("-p,--provider", options.ProviderID, "ID of the provider in the configuration")
      ->required();
  AddSessionOptions(command, options);
}

void AddSessionOptions(CLI::App& command, TProviderOptions& options) {
  command.add_option("-c,--config", options.ConfigFile, "host configuration (JSON)")
      ->required()
      ->check(CLI::ExistingFile);
  command
      .add_option("--key-env", options.KeyVariable,
                  "environment variable holding the database key (\"\" for none)")
      ->capture_default_str();
  command.add_flag("--ask-key", options.AskKey,
                   "prompt for the database key, or a server provider's password (no echo)");
  command
      .add_option("--module", options.ModuleFiles,
                  "module library to load (repeat for several; default: the main module, and "
                  "the server provider's when the configuration names its class)")
      ->allow_extra_args(false)  // one file per --module: the arguments after it are the command's
      ->check(CLI::ExistingFile);
  command.add_flag("-v,--verbose", options.Verbose, "report each statement on stderr");
}

std::string DefaultModuleFile() {
  if (const char* configured = std::getenv("TAMSORA_MODULE");
      configured != nullptr && *configured != '\0') {
    return configured;
  }
  return hostkit::InstalledModuleFile(hostkit::TModuleLibrary::DataPersistence);
}

std::vector<std::string> ModulesToLoad(const TProviderOptions& options) {
  if (!options.ModuleFiles.empty()) return options.ModuleFiles;
  const std::string main = DefaultModuleFile();
  std::vector<std::string> modules{main};
  bool namesServer = !options.ConnectionURI.empty();
  if (!namesServer && options.DatabaseFile.empty() && !options.ConfigFile.empty()) {
    try {
      namesServer = NamesClass(options.ConfigFile, "TPostgresDataProvider");
    } catch (const TToolError&) {
      // The host reads the file again and says what is wrong with it, in its own words.
    }
  }
  if (namesServer) {
    modules.push_back((std::filesystem::path(main).parent_path() /
                       hostkit::ModuleFileName(hostkit::TModuleLibrary::Postgres))
                          .string());
  }
  return modules;
}

TProviderSession::TProviderSession(const TProviderOptions& options) : Verbose_(options.Verbose) {
  const bool onDatabase = !options.DatabaseFile.empty() || !options.ConnectionURI.empty();
  // Relative names in a configuration resolve against its folder; the database's own
  // configuration has none.
  const std::filesystem::path appPath =
      onDatabase ? std::filesystem::current_path()
                 : std::filesystem::absolute(options.ConfigFile).parent_path();
  const std::vector<std::string> modules = ModulesToLoad(options);
  std::optional<TToolError> failure;
  try {
    Host_ = std::make_unique<hostkit::THost>(
        hostkit::THostOptions{.AppName = "tamsora", .AppPath = appPath.string() + "/"});
    for (const std::string& module : modules) Host_->LoadModule(module);
    Log_ = InterfacePtr<TSessionLog>(TSessionLog::Create(options.Verbose ? &std::cerr : nullptr));
    const InterfacePtr<IInterface> log(Log_);
    Host_->Registry().SetObject("log", log);
    // The key is asked for before the database's configuration is made: it chooses the engine.
    std::optional<std::string> key;
    if (onDatabase) {
      key = KeyFromUser(options, !options.DatabaseFile.empty());
      Host_->LoadConfiguration(DatabaseConfiguration(options, key.has_value()));
    } else {
      Host_->LoadConfigurationFile(std::filesystem::absolute(options.ConfigFile).string());
    }
    TObject& object = *Host_->GetObjectOf(options.ProviderID);
    const bool databaseKey = TakesDatabaseKey(object);
    if (!onDatabase) key = KeyFromUser(options, databaseKey);
    if (onDatabase) ConfigureDatabaseProvider(object, options);
    if (key) SetPropValue(object, "Password", Variant(*key));
    const bool holdsSecret = object.ClassInfo().FindProperty("Password") != nullptr &&
                             !GetPropValue(object, "Password").AsString().empty();
    if (holdsSecret) KeepOutOfCoreDumps();
    EncryptedDatabase_ = databaseKey && holdsSecret;
    const bool newPlaintext =
        databaseKey && !holdsSecret && !options.Quiet && IsNewDatabase(object, appPath);
    SetPropValue(object, "Log", Variant(log));
    Provider_ = Host_->GetObject<IDataProvider>(options.ProviderID);
    try {
      Provider_->SetActive(true);
    } catch (const std::exception& error) {
      throw OpenFailure(error);  // taken while the module that made it is still loaded
    }
    if (newPlaintext) {
      std::cerr << "tamsora: note: "
                << runtime::TextForMessage(
                       std::filesystem::path(GetPropValue(object, "DataBaseFile").AsString())
                           .filename()
                           .string())
                << " is a new database without a key: it is stored as plaintext (give a key in "
                   "TAMSORA_KEY or with --ask-key to encrypt it; --quiet hides this note)\n";
    }
  } catch (const TToolError& error) {
    failure = Failed(error);
  } catch (const std::exception& error) {
    // Taken as the tool's own error while the module that made it is still loaded.
    failure = Failed(TToolError(kExitUsageError, error.what()));
  }
  if (failure) {
    Provider_.Reset();
    WriteWarnings();
    Host_.reset();
    throw *failure;
  }
}

TProviderSession::~TProviderSession() {
  try {
    if (Provider_) Provider_->SetActive(false);
  } catch (const std::exception& error) {
    std::cerr << "tamsora: closing the provider: " << error.what() << "\n";
  }
  Provider_.Reset();
  WriteWarnings();
  Host_.reset();
}

InterfacePtr<IInterface> TProviderSession::ConfiguredInterface(const std::string& id,
                                                               const TGUID& iid) {
  try {
    return Host_->Registry().GetObjectByIDOrFail(id, iid);
  } catch (const std::exception& error) {
    throw TToolError(kExitUsageError, error.what());  // taken while the module is loaded
  }
}

TToolError TProviderSession::Failed(TToolError failure) {
  Failures_.emplace_back(failure.what());
  return failure;
}

void TProviderSession::WriteWarnings() noexcept {
  if (!Log_ || Verbose_) return;  // with --verbose every report has been written
  try {
    for (const std::string& text : Log_->ErrorTexts()) {
      if (std::find(Failures_.begin(), Failures_.end(), text) != Failures_.end()) continue;
      std::cerr << "tamsora: warning: " << OneLine(text) << "\n";
    }
  } catch (...) {
    // Warnings are lost when there is no memory to write them.
  }
}

}  // namespace tamsora::tool
