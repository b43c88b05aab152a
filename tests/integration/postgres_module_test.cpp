// The server-database module library beside the data-persistence module in one real host
// process: both link to the host, each registers only its own classes, objects of both are
// configured from JSON of one shape and used through the contract, the server-database
// exception is caught by type across the boundary, and both unload cleanly. Each scenario runs
// in a child process of its own against a real server that the parent starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_configurations.h"
#include "scenario_support.h"
#include "support/postgres_server.h"
#include "support/test_support.h"
#include "tamsora/data_provider.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::test {
namespace {

using hostkit::THost;

constexpr const char* kPostgresModule = TAMSORA_POSTGRES_MODULE_LIBRARY;

TAMSORA_SCENARIO(PostgresModuleScenario, BothModulesInOneHost) {
  TempDir temp;
  hostkit::THostOptions options;
  options.AppPath = temp.Path().string() + "/";
  THost host(options);
  host.LoadModule(kModuleLibrary);
  // Taken between the two loads, so the comparison below shows exactly what the second module
  // adds, and that the first module's entries keep their places.
  const std::vector<std::string> firstOnly = RegisteredNames(host);
  host.LoadModule(kPostgresModule);
  std::vector<std::string> expected = firstOnly;
  expected.push_back("RegisterClass TPostgresDataProvider");
  EXPECT_EQ(RegisteredNames(host), expected) << "the second module adds only its provider";
  EXPECT_EQ(host.ApplicationRefs(), 2) << "each module holds the application once";

  InterfacePtr<hostkit::TRecordingDBLog> log(hostkit::TRecordingDBLog::Create());
  // Both providers of the configuration below refer to this sink by the name "log".
  host.Registry().SetObject("log", InterfacePtr<IInterface>(static_cast<IDBLog*>(log.Get())));
  const std::string pgHost = ScenarioArgument("pg-host");
  ASSERT_FALSE(pgHost.empty());
  std::string sqlite = ProviderJson(TProviderKind::SQLite, "store.db");
  // ProviderJson gives both members the id "provider", but one JSON object needs distinct names.
  // The text begins with that quoted name, 10 characters, which are exchanged for the quoted
  // "sqlite"; the rest of the member stays as it was.
  sqlite.replace(0, std::string(R"("provider")").size(), R"("sqlite")");
  host.LoadConfiguration("{ \"objects\": { " + ProviderJson(TProviderKind::Postgres, pgHost) +
                         ", " + sqlite + " } }");

  auto server = host.GetObject<IDataProvider>("provider");
  auto local = host.GetObject<IDataProvider>("sqlite");
  server->SetActive(true);
  local->SetActive(true);
  // The server belongs to the parent process, so a table left there by an earlier run would make
  // the CREATE fail.
  server->ExecSQL("DROP TABLE IF EXISTS coexist");
  server->ExecSQL("CREATE TABLE coexist (id int8, amount numeric)");
  // 2^33 does not fit in 32 bits, so a value narrowed on the way in or out fails the comparison
  // below. Scaled values count ten-thousandths: 15000 is 1.5, as 25000 is the 2.5 inserted on the
  // SQLite side.
  server->ExecSQL("INSERT INTO coexist VALUES ($1, $2)",
                  {std::int64_t{1} << 33, Currency::FromScaled(15000)});
  local->ExecSQL("create table t (m MONEY)");
  local->ExecSQL("insert into t values (2.5)");
  auto remote = server->OpenSQL("SELECT id, amount FROM coexist");
  auto here = local->OpenSQL("select m from t");
  EXPECT_EQ(remote->FieldByName("id")->GetValue().AsInt64(), std::int64_t{1} << 33);
  // The type comes from the "DataTypes" entry that ProviderJson writes for numeric.
  EXPECT_EQ(remote->FieldByName("amount")->GetDataType(), TFieldType::ftMoney);
  EXPECT_EQ(remote->FieldByName("amount")->GetAsCurrency(), Currency::FromScaled(15000));
  EXPECT_EQ(here->FieldByName("m")->GetAsCurrency(), Currency::FromScaled(25000));
  EXPECT_EQ(remote->GetClassName(), "TPostgresDataSet");

  try {
    // The error is raised in the module and caught here in the host. If the call returns,
    // ADD_FAILURE records it; an exception of another type passes the handler and ends the
    // scenario. 42P01 is PostgreSQL's code for an undefined table.
    server->OpenSQL("SELECT * FROM nowhere");
    ADD_FAILURE() << "no exception";
  } catch (const EPostgresException& error) {
    EXPECT_EQ(error.SQLState(), "42P01");
    EXPECT_EQ(error.ErrorCode(), 0);
  }
  // Both providers write to the same sink, so the calls are searched for the sender's class and no
  // position is assumed.
  bool sawServerSender = false;
  for (const hostkit::TDBLogCall& call : log->Calls()) {
    sawServerSender = sawServerSender || call.SenderClass == "TPostgresDataProvider";
  }
  EXPECT_TRUE(sawServerSender);
  server->ExecSQL("DROP TABLE coexist");

  // Read while both modules are loaded, to be compared with the recorded unload calls afterwards.
  const TModuleHandle postgresHandle = host.ModuleHandle(kPostgresModule);
  const TModuleHandle firstHandle = host.ModuleHandle(kModuleLibrary);
  // The data sets and providers are implemented in the modules. A reference kept past UnloadModule
  // would be released through code that may no longer be mapped, so all of them go first, data
  // sets before the providers that opened them.
  remote.Reset();
  here.Reset();
  server.Reset();
  local.Reset();
  log.Reset();
  host.UnloadModule();
  // An assertion that ends the scenario, because the lines below index both entries.
  ASSERT_EQ(host.UnloadCalls().size(), 2U);
  EXPECT_EQ(host.UnloadCalls()[0].Module, postgresHandle) << "the last loaded goes first";
  // The count falls from 2 with both modules loaded to 1 after this unload and to 0 after the
  // next.
  EXPECT_EQ(host.UnloadCalls()[0].ApplicationRefs, 1) << "the first module still holds its own";
  EXPECT_EQ(host.UnloadCalls()[1].Module, firstHandle);
  EXPECT_EQ(host.UnloadCalls()[1].ApplicationRefs, 0);
  EXPECT_EQ(host.ApplicationRefs(), 0);
}

// Without a reachable client library the module still loads and registers; opening reports it.
TAMSORA_SCENARIO(PostgresModuleScenario, ModuleLoadsWithoutClientLibrary) {
  THost host;
  host.LoadModule(kPostgresModule);
  EXPECT_EQ(RegisteredNames(host), std::vector<std::string>{"RegisterClass TPostgresDataProvider"});
  host.LoadConfiguration(R"({ "objects": { "provider": {
      "class": "TPostgresDataProvider", "LibName": "libpq-absent.so.5" } } })");
  // Loading the configuration and getting the object must both succeed with the absent library;
  // the error is expected from SetActive alone.
  auto provider = host.GetObject<IDataProvider>("provider");
  EXPECT_THROW(provider->SetActive(true), EPostgresException);
  // A failed open must leave the provider inactive.
  EXPECT_FALSE(provider->GetActive());
  provider.Reset();
  host.UnloadModule();
}

TEST(PostgresModule, LoadsBesideTheFirstModuleAndBothServeOneHost) {
  TPostgresTestServer server;
  // Missing binaries skip the test, while a server that is installed but does not start fails it.
  if (!server.BinariesFound()) GTEST_SKIP() << server.Reason();
  ASSERT_TRUE(server.Start()) << server.Reason();
  // The name must match the suite and name given to TAMSORA_SCENARIO, since it becomes the child's
  // test filter. The server stays in scope until the child has ended.
  EXPECT_TRUE(RunScenario("PostgresModuleScenario.BothModulesInOneHost",
                          {"--pg-host=" + server.SocketDir()}));
}

TEST(PostgresModule, LoadsWithoutTheClientLibraryAndReportsItOnOpen) {
  // Needs no server and passes no arguments, so it also runs where PostgreSQL is not installed.
  EXPECT_TRUE(RunScenario("PostgresModuleScenario.ModuleLoadsWithoutClientLibrary"));
}

}  // namespace
}  // namespace tamsora::test
