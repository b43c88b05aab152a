// A host that catches a module's exception outside the scope of its THost: the handler runs
// after the host is gone, while the exception object's code belongs to the module.
#include <gtest/gtest.h>

#include <string>

#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_provider.h"
#include "tamsora/exceptions.h"
#include "tamsora/hostkit/host.h"

namespace tamsora::test {
namespace {

TAMSORA_SCENARIO(HostExceptionScenario, CaughtAfterTheHost) {
  std::string message;
  std::int32_t code = -1;
  try {
    hostkit::THost host;
    host.LoadModule(kModuleLibrary);
    host.LoadConfiguration(std::string(R"({"objects": {"p": {"class": "TSQLiteDataProvider",
        "DataBaseFile": "x.db", "LibName": ")") +
                           kPlainSqliteLibrary + "\"}}}");
    auto provider = host.GetObject<IDataProvider>("p");
    provider->SetActive(true);
  } catch (const XQException& error) {  // the host, and its module's code, would be gone here
    message = error.what();
    code = error.ErrorCode();
  }
  EXPECT_EQ(message.rfind("Load sqlite library failed.", 0), 0U) << message;
  EXPECT_EQ(code, 0);
  // The next host, made outside any handler, loads the module afresh.
  hostkit::THost next;
  next.LoadModule(kModuleLibrary);
  EXPECT_GT(next.Registry().GetRegistrationCount(), 0);
}

TEST(HostException, AModuleExceptionCaughtAfterItsHostIsGoneStillWorks) {
  EXPECT_TRUE(RunScenario("HostExceptionScenario.CaughtAfterTheHost"));
}

}  // namespace
}  // namespace tamsora::test
