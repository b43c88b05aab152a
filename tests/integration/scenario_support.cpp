/*
 * Runs a scenario in a child process made from the test executable itself and turns the outcome
 * into an assertion result. RunScenario adds a marker argument and a filter for one test; the
 * marker makes RegisterScenario hand the scenarios to GoogleTest, so they exist as tests in the
 * child and not in the parent. Extra arguments travel on the same command line and are read with
 * ScenarioArgument.
 */
#include "scenario_support.h"

#include <optional>

#include "platform/child_process.h"
#include "platform/module_info.h"
#include "platform/process_info.h"
#include "tamsora/object.h"

namespace tamsora::test {

namespace {

constexpr const char* kChildMarker = "--tamsora-scenario-child";

std::string OwnExecutable() {
  // Only the address matters: it lies in the module this code is linked into, whose file path is
  // then looked up.
  static const int marker = 0;
  return platform::ModuleFilePathOf(&marker);
}

// A registered scenario: runs its body.
class TScenarioTest : public ::testing::Test {
 public:
  explicit TScenarioTest(void (*body)()) : Body_(body) {}
  void TestBody() override { Body_(); }

 private:
  void (*Body_)();
};

}  // namespace

bool IsScenarioChild() {
  for (const std::string& argument : platform::CommandLineArguments()) {
    if (argument == kChildMarker) return true;
  }
  return false;
}

bool RegisterScenario(const char* suite, const char* name, const char* file, int line,
                      void (*body)()) {
  // Without the marker nothing is registered and the result is false, so an ordinary run neither
  // lists nor runs scenarios.
  if (!IsScenarioChild()) return false;
  ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line,
                          [body]() -> ::testing::Test* { return new TScenarioTest(body); });
  return true;
}

std::string ScenarioArgument(const std::string& name) {
  // For "pg-host" the prefix is "--pg-host=", and "--pg-host=/tmp/a" yields "/tmp/a". The first
  // match wins; a missing argument and an empty value both give an empty string.
  const std::string prefix = "--" + name + "=";
  for (const std::string& argument : platform::CommandLineArguments()) {
    if (argument.starts_with(prefix)) return argument.substr(prefix.size());
  }
  return {};
}

::testing::AssertionResult RunScenario(const std::string& testName,
                                       const std::vector<std::string>& extraArguments) {
  std::vector<std::string> arguments{"--gtest_filter=" + testName, kChildMarker};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  platform::TChildProcess child = platform::TChildProcess::Start(OwnExecutable(), arguments);
  if (!child.IsRunning()) return ::testing::AssertionFailure() << "no child: " << child.Error();
  std::string output;
  bool ran = false;
  // Output is read to its end before Wait, so the child cannot block on a full pipe, and is kept
  // for the failure message.
  while (std::optional<std::string> line = child.ReadLine(60000)) {
    output += *line + "\n";
    if (line->find("[       OK ] " + testName) != std::string::npos) ran = true;
  }
  const int status = child.Wait();
  // Status 0 is not enough: GoogleTest by default also exits with 0 when the filter matches no
  // test or the test is skipped. The OK line proves that the scenario ran and passed.
  if (status == 0 && ran) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "scenario " << testName << " ended with status " << status
                                       << (ran ? "" : " without running") << ":\n"
                                       << output;
}

std::vector<std::string> RegisteredNames(hostkit::THost& host) {
  std::vector<std::string> names;
  auto& registry = host.Registry();
  for (std::int32_t i = 0; i < registry.GetRegistrationCount(); ++i) {
    // Kind 0 gives "RegisterClass TFoo"; kind 1 gives the class, interface, flag and value, as in
    // "ForInterface TFoo IFoo True 5". Entries keep the registry's index order, so comparing two
    // lists also compares order.
    std::string entry = registry.GetRegistrationKind(i) == 0 ? "RegisterClass " : "ForInterface ";
    entry += registry.GetRegistrationClass(i)->Info->Name();
    if (registry.GetRegistrationKind(i) == 1) {
      entry += ' ';
      entry += registry.GetRegistrationInterfaceName(i);
      entry += registry.GetRegistrationFlag(i) ? " True " : " False ";
      entry += std::to_string(registry.GetRegistrationValue(i));
    }
    names.push_back(entry);
  }
  return names;
}

}  // namespace tamsora::test
