#include "provider_session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "hostkit/db_log.h"
#include "hostkit/host.h"
#include "platform/module_info.h"
#include "platform/terminal.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"
#include "tool_error.h"

namespace tamsora::tool {

// The session's log sink without --verbose: it keeps the messages of the provider's error
// reports and drops every other report, so that a long run (an import of many rows) keeps no
// copy of its statements. Called by the session's thread only.
class TFailureReports final : public hostkit::TDBLogBase {
 public:
  // A new sink, unreferenced (hold it in an InterfacePtr).
  static TFailureReports* Create() { return new TFailureReports(); }
  std::string GetClassName() override { return "TFailureReports"; }
  const std::vector<std::string>& Messages() const { return Messages_; }

 private:
  TFailureReports() = default;
  void Log(hostkit::TDBLogCall call) override {
    if (call.Method == "LogError") Messages_.push_back(std::move(call.Text));
  }
  std::vector<std::string> Messages_;
};

namespace {

constexpr const char* kModuleFileName = "libtamsora_datapersistence.so";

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
  command.add_option("-c,--config", options.ConfigFile, "host configuration (JSON)")
      ->required()
      ->check(CLI::ExistingFile);
  command
      .add_option("-p,--provider", options.ProviderID, "ID of the provider in the configuration")
      ->required();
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
  static const int marker = 0;
  const std::filesystem::path tool = platform::ModuleFilePathOf(&marker);
  const std::filesystem::path installed = tool.parent_path() / TAMSORA_MODULE_FROM_TOOL;
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed.lexically_normal().string();
  return TAMSORA_MODULE_BUILD_FILE;
}

TProviderSession::TProviderSession(const TProviderOptions& options) {
  const std::filesystem::path config = std::filesystem::absolute(options.ConfigFile);
  const std::string module = options.ModuleFile.empty() ? DefaultModuleFile() : options.ModuleFile;
  std::optional<TToolError> failure;
  try {
    Host_ = std::make_unique<hostkit::THost>(hostkit::THostOptions{
        .AppName = "tamsora", .AppPath = config.parent_path().string() + "/"});
    Host_->LoadModule(module);
    InterfacePtr<IInterface> log;
    if (options.Verbose) {
      log = InterfacePtr<IInterface>(hostkit::TStreamDBLog::Create(std::cerr));
    } else {
      Recorder_ = InterfacePtr<TFailureReports>(TFailureReports::Create());
      log = InterfacePtr<IInterface>(Recorder_);
    }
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

TToolError TProviderSession::Failed(TToolError failure) {
  Failures_.emplace_back(failure.what());
  return failure;
}

void TProviderSession::WriteWarnings() noexcept {
  if (!Recorder_) return;
  try {
    std::vector<std::string> written = Failures_;
    for (const std::string& message : Recorder_->Messages()) {
      if (std::find(written.begin(), written.end(), message) != written.end()) continue;
      written.push_back(message);
      std::cerr << "tamsora: warning: " << OneLine(message) << "\n";
    }
  } catch (...) {
    // Warnings are lost when there is no memory to write them.
  }
}

}  // namespace tamsora::tool
