// Running one start-up scenario of the module in a process of its own: a parent test re-runs
// this test binary as a child that executes only the scenario's test (marked by an argument),
// and checks that the child passed. Scenario tests exist only in such a child, so listings and
// ordinary runs of the binary never show them. Used by one thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamsora/hostkit/host.h"

namespace tamsora::test {

// The module library built with the tests.
inline constexpr const char* kModuleLibrary = TAMSORA_MODULE_LIBRARY;

// True in a child started by RunScenario.
bool IsScenarioChild();
// The value of a "--name=value" argument of this process ("" when absent).
std::string ScenarioArgument(const std::string& name);

// Registers body as the test suite.name when this process is a scenario child; nothing
// otherwise. Returns whether it registered. Called during static initialisation by
// TAMSORA_SCENARIO.
bool RegisterScenario(const char* suite, const char* name, const char* file, int line,
                      void (*body)());

// The registrations the host's registry received, in order: "RegisterClass <class>" or
// "ForInterface <class> <interface name> <True|False> <value>".
std::vector<std::string> RegisteredNames(hostkit::THost& host);

// Runs the test suite.name in a child process with extra arguments; succeeds when the child
// ran it and passed, and reports the child's output otherwise.
::testing::AssertionResult RunScenario(const std::string& testName,
                                       const std::vector<std::string>& extraArguments = {});

}  // namespace tamsora::test

// Defines a scenario test suite.name, which only a child started by RunScenario registers and
// runs; its body uses the usual assertions.
//   TAMSORA_SCENARIO(ModuleScenario, NoMapping) { ... }
#define TAMSORA_SCENARIO(suite, name)                                                          \
  void suite##_##name##_Scenario();                                                            \
  [[maybe_unused]] const bool suite##_##name##_Registered = ::tamsora::test::RegisterScenario( \
      #suite, #name, __FILE__, __LINE__, &suite##_##name##_Scenario);                          \
  void suite##_##name##_Scenario()
