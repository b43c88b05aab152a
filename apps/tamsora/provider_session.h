// One use of a configured provider by a command: the host, the module loaded into it, the
// configuration, the key, and the provider opened. The options every provider command shares
// are added to a subcommand by AddProviderOptions (AddSessionOptions for commands that find the
// provider through another configured object). Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file.h"
#include "tamsora/data_provider.h"
#include "tool_error.h"

namespace tamsora::hostkit {
class THost;
}  // namespace tamsora::hostkit

namespace tamsora::tool {

class TSessionLog;

struct TProviderOptions {
  std::string ConfigFile;
  std::string ProviderID;
  // The environment variable that holds the database key ("" for none). Only a provider with
  // database keys takes it: it never becomes a server's password.
  std::string KeyVariable = "TAMSORA_KEY";
  // Prompt for the key (the database key, or a server provider's password).
  bool AskKey = false;
  // The module libraries to load, in order; none for the default: the main module installed
  // beside the tool (or built with it), and the server provider's module beside it when the
  // configuration names the server provider's class (ModulesToLoad).
  std::vector<std::string> ModuleFiles;
  // Statements reported to stderr as the provider runs them.
  bool Verbose = false;
  // No notes on stderr (such as the one on a new database that will not be encrypted).
  bool Quiet = false;
  // The database to work on in place of ConfigFile (database_file_start.h): an absolute file,
  // or a server's connection URI; and the command's argument that named it, as given.
  std::string DatabaseFile;
  std::string ConnectionURI;
  std::string DatabaseArgument;
};

// Adds --config, --key-env, --ask-key, --module and --verbose to command.
void AddSessionOptions(CLI::App& command, TProviderOptions& options);
// Adds --provider and the session's options to command.
void AddProviderOptions(CLI::App& command, TProviderOptions& options);

// The provider's log sink is the tool's (also under the ID "log", for configurations that refer
// to it; see session_log.h). With --verbose every report also goes to stderr as it is made;
// otherwise the provider's error reports that were no failure of the command (such as
// "DataBaseFile is not set: ...") are written to stderr as warnings when the session ends.
// From the moment the session holds a key or a password the process is not dumpable, until it
// ends (freed memory may still hold copies).
class TProviderSession {
 public:
  // Loads the module, the configuration (relative names in it resolve against the
  // configuration file's directory), applies the key and opens the provider. Throws TToolError
  // naming what to fix when any of that fails: kExitDataError when the database or server
  // refused the connection, kExitUsageError for everything else (an empty or blank key the user
  // gave among it).
  explicit TProviderSession(const TProviderOptions& options);
  // Closes the provider, writes the warnings, then unloads the module.
  ~TProviderSession();
  TProviderSession(const TProviderSession&) = delete;
  TProviderSession& operator=(const TProviderSession&) = delete;

  // The provider's log sink.
  TSessionLog& Log() const { return *Log_; }
  // The access of a file the command writes of the database: readable by the user only when
  // the provider works on a database encrypted with a key, shared otherwise.
  [[nodiscard]] platform::TOutputFile::TAccess WrittenFileAccess() const {
    return EncryptedDatabase_ ? platform::TOutputFile::TAccess::OwnerOnly
                              : platform::TOutputFile::TAccess::Shared;
  }
  // Marks a report of the log as told to the user, so that it is no warning at the end.
  void Reported(const std::string& text) { Failures_.push_back(text); }
  // The configured object under id as I, for the objects a command uses besides the provider
  // (release it before the session ends); TToolError (usage) naming what to fix when it cannot
  // be made or is no I.
  template <class I>
  [[nodiscard]] InterfacePtr<I> ConfiguredObject(const std::string& id) {
    InterfacePtr<IInterface> object = ConfiguredInterface(id, I::IID);
    return object.template Query<I>();
  }

  // Runs work(provider) and returns its failure, if any: a failure of the module becomes a
  // TToolError with kExitDataError, made while the module that threw is still loaded. The
  // caller throws it once the session is gone, so that no exception unwinds through the host.
  template <class Work>
  [[nodiscard]] std::optional<TToolError> Run(Work work) {
    try {
      work(*Provider_);
      return std::nullopt;
    } catch (const TToolError& error) {
      return Failed(error);
    } catch (const std::exception& error) {
      return Failed(TToolError(kExitDataError, error.what()));
    }
  }

 private:
  // The registry's object under id as iid; its failure as a TToolError (usage).
  InterfacePtr<IInterface> ConfiguredInterface(const std::string& id, const TGUID& iid);
  // Remembers failure (its report is no warning) and returns it.
  TToolError Failed(TToolError failure);
  // Writes the recorded error reports other than the failures' to stderr, each once.
  void WriteWarnings() noexcept;

  std::unique_ptr<hostkit::THost> Host_;
  InterfacePtr<IDataProvider> Provider_;
  InterfacePtr<TSessionLog> Log_;
  bool Verbose_ = false;
  bool EncryptedDatabase_ = false;
  std::vector<std::string> Failures_;
};

// Opens a session on options, runs work(provider) in it (TProviderSession::Run) and throws its
// failure once the session is gone.
template <class Work>
void RunOnProvider(const TProviderOptions& options, Work work) {
  std::optional<TToolError> failure;
  {
    TProviderSession session(options);
    failure = session.Run(std::move(work));
  }
  if (failure) throw *failure;
}

// The module file the tool loads when no --module is given: $TAMSORA_MODULE, else the one in
// the module folder of the tool's prefix (hostkit::InstalledModuleFile).
std::string DefaultModuleFile();
// The module files a session on options loads, in order: options.ModuleFiles when given; else
// DefaultModuleFile() and, when the server provider's class is named (by the configuration
// file, which is read for it, or by a connection URI), the server provider's module in the same
// folder (a configuration file that cannot be read names no class here: the session's host
// reports it).
[[nodiscard]] std::vector<std::string> ModulesToLoad(const TProviderOptions& options);

}  // namespace tamsora::tool
