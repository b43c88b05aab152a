// tamsora reference: the configuration reference of every class the module registers, as
// Markdown (docs/guide.md holds a copy that a test keeps current).
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "class_reference.h"
#include "commands.h"
#include "provider_session.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/object.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

struct TReferenceOptions {
  // Empty when --module is not given; RunReference then loads DefaultModuleFile().
  std::string ModuleFile;
};

// The registered classes, each once, in registration order.
std::vector<TReferenceClass> RegisteredClasses(IHostClassRegistry& registry) {
  std::vector<TReferenceClass> classes;
  std::set<std::string> seen;
  for (std::int32_t i = 0; i < registry.GetRegistrationCount(); ++i) {
    const TClassRef entry = registry.GetRegistrationClass(i);
    // The null test comes first because the name is read through the entry. The insert both tests
    // and records the name, so for registrations A, B, A the second A is skipped and the result is
    // A, B.
    if (entry == nullptr || !seen.insert(entry->Info->Name()).second) continue;
    classes.push_back({entry, registry.FindConstructor(entry->Info->Name())});
  }
  return classes;
}

int RunReference(const TReferenceOptions& options) {
  // Declared outside the block so that it outlives the host: a failure is stored inside, the host
  // is destroyed, and only then is the failure thrown.
  std::optional<TToolError> failure;
  {
    hostkit::THostOptions hostOptions;
    hostOptions.AppName = "tamsora";
    hostkit::THost host(hostOptions);
    try {
      host.LoadModule(options.ModuleFile.empty() ? DefaultModuleFile() : options.ModuleFile);
      // Declared after the host and inside the try, so the class references are gone before the
      // host is.
      const std::vector<TReferenceClass> classes = RegisteredClasses(host.Registry());
      if (classes.empty()) {
        failure = TToolError(kExitUsageError, "the module registered no class");
      } else {
        // Written while the host still exists, because the entries refer to classes registered
        // through it.
        WriteClassReference(classes, std::cout);
      }
    } catch (const std::exception& error) {
      failure = TToolError(kExitUsageError, error.what());  // taken while the module is loaded
    }
  }
  if (failure) throw *failure;
  std::cout.flush();
  return kExitOk;
}

}  // namespace

void AddReferenceCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TReferenceOptions>();
  CLI::App* command = tool.add_subcommand(
      "reference", "Print the configuration reference of every class the module registers");
  // ExistingFile refuses a missing path during parsing; the default module's path does not pass
  // this check, so trouble with it shows up in LoadModule.
  command->add_option("--module", options->ModuleFile, "module library to load")
      ->check(CLI::ExistingFile);
  command->callback([options, &exitCode] { exitCode = RunReference(*options); });
}

}  // namespace tamsora::tool
