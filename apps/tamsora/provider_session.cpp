#include "provider_session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "hostkit/db_log.h"
#include "hostkit/host.h"
#include "hostkit/module_location.h"
#include "platform/terminal.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

[[noreturn]] void FailSetUp(const std::string& message) {
  throw TToolError(kExitUsageError, message);
}

// The key the user gave outside the command line; nothing when none was given (the
// configuration's Password then stays as it is).
std::optional<std::string> KeyFromUser(const TProviderOptions& options) {
  if (options.AskKey) {
    auto key = platform::ReadSecretLine("Key for " + options.ProviderID + ": ");
    if (!key) FailSetUp("--ask-key needs a terminal to read the key from");
    return key;
  }
  if (!options.KeyVariable.empty()) {
    const char* value = std::getenv(options.KeyVariable.c_str());
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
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
  command.add_flag("--ask-key", options.AskKey, "prompt for the database key (no echo)");
  command.add_option("--module", options.ModuleFile, "module library to load")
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

TProviderSession::TProviderSession(const TProviderOptions& options) : Verbose_(options.Verbose) {
  const std::filesystem::path config = std::filesystem::absolute(options.ConfigFile);
  const std::string module = options.ModuleFile.empty() ? DefaultModuleFile() : options.ModuleFile;
  std::optional<TToolError> failure;
  try {
    Host_ = std::make_unique<hostkit::THost>(hostkit::THostOptions{
        .AppName = "tamsora", .AppPath = config.parent_path().string() + "/"});
    Host_->LoadModule(module);
    Recorder_ = InterfacePtr<hostkit::TRecordingDBLog>(
        hostkit::TRecordingDBLog::Create(options.Verbose ? &std::cerr : nullptr));
    const InterfacePtr<IInterface> log(Recorder_);
    Host_->Registry().SetObject("log", log);
    Host_->LoadConfigurationFile(config.string());
    TObject& object = *Host_->GetObjectOf(options.ProviderID);
    if (const auto key = KeyFromUser(options)) SetPropValue(object, "Password", Variant(*key));
    SetPropValue(object, "Log", Variant(log));
    Provider_ = Host_->GetObject<IDataProvider>(options.ProviderID);
    Provider_->SetActive(true);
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
  if (!Recorder_ || Verbose_) return;  // with --verbose every report has been written
  try {
    std::vector<std::string> written = Failures_;
    for (const hostkit::TDBLogCall& call : Recorder_->Calls()) {
      if (call.Method != "LogError") continue;
      if (std::find(written.begin(), written.end(), call.Text) != written.end()) continue;
      written.push_back(call.Text);
      std::cerr << "tamsora: warning: " << OneLine(call.Text) << "\n";
    }
  } catch (...) {
    // Warnings are lost when there is no memory to write them.
  }
}

}  // namespace tamsora::tool
