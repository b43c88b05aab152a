// tamsora reference: the configuration reference of every class the module registers, as
// Markdown (docs/guide.md holds a copy that a test keeps current).
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "class_reference.h"
#include "commands.h"
#include "hostkit/host.h"
#include "provider_session.h"
#include "tamsora/object.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

struct TReferenceOptions {
  std::string ModuleFile;
};

int RunReference(const TReferenceOptions& options) {
  try {
    hostkit::THostOptions hostOptions;
    hostOptions.AppName = "tamsora";
    hostkit::THost host(hostOptions);
    host.LoadModule(options.ModuleFile.empty() ? DefaultModuleFile() : options.ModuleFile);
    IHostClassRegistry& registry = host.Registry();
    std::vector<TReferenceClass> classes;
    std::set<std::string> seen;
    for (std::int32_t i = 0; i < registry.GetRegistrationCount(); ++i) {
      const TClassRef entry = registry.GetRegistrationClass(i);
      if (entry == nullptr || !seen.insert(entry->Info->Name()).second) continue;
      classes.push_back({entry, registry.FindConstructor(entry->Info->Name())});
    }
    if (classes.empty()) throw TToolError(kExitUsageError, "the module registered no class");
    WriteClassReference(classes, std::cout);
    std::cout.flush();
    return kExitOk;
  } catch (const TToolError&) {
    throw;
  } catch (const std::exception& error) {
    throw TToolError(kExitUsageError, error.what());  // made while the module is loaded
  }
}

}  // namespace

void AddReferenceCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TReferenceOptions>();
  CLI::App* command = tool.add_subcommand(
      "reference", "Print the configuration reference of every class the module registers");
  command->add_option("--module", options->ModuleFile, "module library to load")
      ->check(CLI::ExistingFile);
  command->callback([options, &exitCode] { exitCode = RunReference(*options); });
}

}  // namespace tamsora::tool
