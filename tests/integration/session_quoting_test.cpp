// Values stay values on the server whatever the session's standard_conforming_strings says: on
// a database whose default is off, reached directly and through pgbouncer in transaction mode,
// a value with a backslash and a quote inside a '...' literal of a mapped statement matches only
// itself, also after the session was reset (RESET ALL, DISCARD ALL, as poolers send between
// clients) or the setting was switched off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_scenarios.h"
#include "scenario_support.h"
#include "tamsora/data_control.h"

namespace tamsora::test {
namespace {

constexpr const char* kDatabase = "tamsora_strings_off";

TAMSORA_SCENARIO(SessionQuotingScenario, ValuesStayValuesWhateverTheStringSetting) {
  TProviderHost hosted;
  hosted.RunOnServer(
      {std::string("drop database if exists ") + kDatabase + " with (force)",
       std::string("create database ") + kDatabase,
       std::string("alter database ") + kDatabase + " set standard_conforming_strings = off"});
  std::string provider = hosted.ProviderJson();
  const std::string database = R"("Database": "postgres")";
  provider.replace(provider.find(database), database.size(),
                   std::string(R"("Database": ")") + kDatabase + "\"");
  hosted.Host.LoadConfiguration("{ \"objects\": { " + provider + R"json(,
      "connection": { "class": "TDBConnection", "ProviderID": "provider" },
      "control": { "class": "TDataControl", "Connection": { "ref": "connection" },
        "SQLMap": [
          { "ID": "Add", "SQL": "insert into users (name) values ('#{Param[0]}')" },
          { "ID": "ByName", "SQL": "select name from users where name = '#{Param[0]}'" } ] } } })json");
  auto control = hosted.Host.GetObject<IDataControl>("control");
  control->ExecuteSQL("create table users (name text)");
  const std::string backslashed = "a\\b'c";
  for (const std::string& name : {std::string("alice"), std::string("bob"), backslashed}) {
    control->Execute("Add", {name});
  }
  const std::vector<std::string> sessionEvents = {"", "reset all", "discard all",
                                                  "set standard_conforming_strings = off",
                                                  "reset standard_conforming_strings"};
  for (const std::string& event : sessionEvents) {
    SCOPED_TRACE(event.empty() ? std::string("a fresh session") : event);
    if (!event.empty()) control->ExecuteSQL(event);
    for (int round = 0; round < 3; ++round) {  // behind the pooler: several server sessions
      auto injected = control->GetDataSet("ByName", {std::string("\\' or 1=1 --")});
      EXPECT_EQ(injected->GetRecordCount(), 0) << "the value became code";
      auto itself = control->GetDataSet("ByName", {backslashed});
      ASSERT_EQ(itself->GetRecordCount(), 1);
      EXPECT_EQ(itself->GetAsString("name"), backslashed);
    }
  }
}

class SessionQuotingOnTheServer : public ProviderScenarioTest {};

TEST_P(SessionQuotingOnTheServer, ValuesStayValuesWhateverTheSessionsStringSetting) {
  EXPECT_TRUE(RunOnProvider("SessionQuotingScenario.ValuesStayValuesWhateverTheStringSetting"));
}

INSTANTIATE_TEST_SUITE_P(Server, SessionQuotingOnTheServer, kServerProviders, ProviderTestName);

}  // namespace
}  // namespace tamsora::test
