// One use of a configured provider by a command: the host, the module loaded into it, the
// configuration, the key, and the provider opened. The options every provider command shares
// are added to a subcommand by AddProviderOptions. Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tamsora/data_provider.h"
#include "tool_error.h"

namespace tamsora::hostkit {
class THost;
}  // namespace tamsora::hostkit

namespace tamsora::tool {

class TFailureReports;

struct TProviderOptions {
  std::string ConfigFile;
  std::string ProviderID;
  // The environment variable that holds the database key ("" for none).
  std::string KeyVariable = "TAMSORA_KEY";
  bool AskKey = false;
  // The module library; "" for the one installed beside the tool (or built with it).
  std::string ModuleFile;
  // Statements reported to stderr as the provider runs them.
  bool Verbose = false;
};

// Adds --config, --provider, --key-env, --ask-key, --module and --verbose to command.
void AddProviderOptions(CLI::App& command, TProviderOptions& options);

// The provider's log sink is the tool's (also under the ID "log", for configurations that refer
// to it): with --verbose every report goes to stderr; otherwise the provider's error reports
// that were no failure of the command (such as "DataBaseFile is not set: ...") are written to
// stderr as warnings when the session ends.
class TProviderSession {
 public:
  // Loads the module, the configuration (relative names in it resolve against the
  // configuration file's directory), applies the key and opens the provider. Throws TToolError
  // with kExitUsageError naming what to fix when any of that fails.
  explicit TProviderSession(const TProviderOptions& options);
  // Closes the provider, writes the warnings, then unloads the module.
  ~TProviderSession();
  TProviderSession(const TProviderSession&) = delete;
  TProviderSession& operator=(const TProviderSession&) = delete;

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
  // Remembers failure (its report is no warning) and returns it.
  TToolError Failed(TToolError failure);
  // Writes the recorded error reports other than the failures' to stderr, each once.
  void WriteWarnings() noexcept;

  std::unique_ptr<hostkit::THost> Host_;
  InterfacePtr<IDataProvider> Provider_;
  InterfacePtr<TFailureReports> Recorder_;  // nil with --verbose
  std::vector<std::string> Failures_;
};

// The module file the tool loads when no --module is given: $TAMSORA_MODULE, else the library
// installed beside the tool, else the one built with it.
std::string DefaultModuleFile();

}  // namespace tamsora::tool
