// Running one start-up scenario of the module in a process of its own: a parent test re-runs
// this test binary as a child that executes only the scenario's test (marked by an argument),
// and checks that the child passed. Used by one thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsora::test {

// The module library built with the tests.
inline constexpr const char* kModuleLibrary = TAMSORA_MODULE_LIBRARY;

// True in a child started by RunScenario; a scenario test skips itself otherwise.
bool IsScenarioChild();
// The value of a "--name=value" argument of this process ("" when absent).
std::string ScenarioArgument(const std::string& name);

// Runs the test suite.name in a child process with extra arguments; succeeds when the child
// ran it and passed, and reports the child's output otherwise.
::testing::AssertionResult RunScenario(const std::string& testName,
                                       const std::vector<std::string>& extraArguments = {});

// Skips a scenario test body outside a scenario child.
#define TAMSORA_SCENARIO_ONLY() \
  if (!::tamsora::test::IsScenarioChild()) GTEST_SKIP() << "runs only as a scenario child"

}  // namespace tamsora::test
