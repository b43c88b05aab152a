// The data services used by a real host process through the real module: a connection found by
// provider ID that upgrades a database once, a data control running mapped statements with
// arguments, pages and facade transactions, and the log sequences the provider reports. The
// main cases run on both providers from one configuration shape (an encrypted SQLite file and
// a PostgreSQL server, reached directly and through pgbouncer in transaction mode); each
// scenario runs in a child process of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "provider_scenarios.h"
#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_control.h"
#include "tamsora/db_connection.h"
#include "tamsora/db_initializer.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/object.h"
#include "tamsora/postgres_exception.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::test {
namespace {

using hostkit::TRecordingDBLog;

// The calls of log as "LogSQL <sql>", "LogTransaction <n>", "LogOpen", ..., without the
// provider's own transaction statements (which it reports as statements too).
std::vector<std::string> Steps(const TRecordingDBLog& log) {
  std::vector<std::string> steps;
  for (const hostkit::TDBLogCall& call : log.Calls()) {
    if (call.Method == "LogSQL") {
      if (call.Text.starts_with("BEGIN") || call.Text.starts_with("COMMIT") ||
          call.Text.starts_with("ROLLBACK")) {
        continue;
      }
      steps.push_back("LogSQL " + call.Text);
    } else if (call.Method == "LogTransaction") {
      steps.push_back("LogTransaction " + std::to_string(call.Action));
    } else if (call.Method == "LogError") {
      steps.push_back("LogError");
    } else {
      steps.push_back(call.Method);
    }
  }
  return steps;
}

// An initializer that adds the column price to items while the table lacks it.
std::string UpgradeJson(TProviderKind kind) {
  return std::string(R"("upgrade": { "class": "TDBInitializer",
    "Initializations": [ {
      "Conditions": [ { "Compares": {
        "QuerySQL": "select * from items limit 1",
        "items": [ { "FieldName": "price", "CompareType": "ctFieldNotExist" } ] } } ],
      "ExecuteSQL": [ { "SQL": "alter table items add column price )") +
         MoneyColumnType(kind) + R"(" },
                      { "SQL": "  " },
                      { "SQL": "update items set price = 1.5" } ] } ] })";
}

constexpr const char* kUpgradeQuery = "select * from items limit 1";

TAMSORA_SCENARIO(DataServicesScenario, ConnectionUpgradesOnce) {
  TProviderHost hosted;
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson("provider", "log") +
                                ", " + hosted.ProviderJson("provider2", "log2") + ", " +
                                UpgradeJson(hosted.Kind) + R"(,
      "connection": { "class": "TDBConnection", "DBInitializer": { "ref": "upgrade" },
                      "ProviderID": " provider ", "PoolSize": 8, "MaxCount": 3 },
      "second": { "class": "TDBConnection", "ProviderID": "provider2",
                  "DBInitializer": { "ref": "upgrade" } } } })");
  {
    auto provider = hosted.Host.GetObject<IDataProvider>("provider");
    provider->SetActive(true);
    ASSERT_EQ(provider->ExecSQL("create table items (id integer primary key, name text)"), 0);
    ASSERT_EQ(provider->ExecSQL("insert into items (id, name) values (1, 'one'), (2, 'two')"), 0);
  }
  hosted.Log->Clear();

  // The connection asks the registry for "provider", finds it open, and upgrades the database.
  auto connection = hosted.Host.GetObject<IDBConnection>("connection");
  EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{
                                    std::string("LogSQL ") + kUpgradeQuery,
                                    "LogTransaction 0",
                                    std::string("LogSQL alter table items add column price ") +
                                        MoneyColumnType(hosted.Kind),
                                    "LogSQL update items set price = 1.5",
                                    "LogTransaction 1",
                                }));
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(GetPropValue(*connection->GetObject(), "ProviderID").AsString(), "provider");
  EXPECT_EQ(connection->GetPoolCount(), 1);
  EXPECT_EQ(connection->GetBusyCount(), 0);
  EXPECT_EQ(connection->GetPoolSize(), 8U);
  EXPECT_EQ(connection->GetMaxCount(), 3U);
  auto provider = connection->GetProvider();
  EXPECT_EQ(provider, hosted.Host.GetObject<IDataProvider>("provider"));
  EXPECT_EQ(provider->OpenSQL("select sum(price) as total from items")->GetAsFloat("total"), 3.0);
  EXPECT_EQ(provider->OpenSQL("select price from items")->FieldByName("price")->GetDataType(),
            TFieldType::ftMoney);

  // Never again on this connection, across Close and Open.
  hosted.Log->Clear();
  connection->Close();
  EXPECT_FALSE(connection->Connected());
  connection->Open();
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{"LogClose", "LogOpen"}));

  // Another connection on its own provider runs the initializer, whose condition says done.
  auto second = hosted.Host.GetObject<IDBConnection>("second");
  EXPECT_TRUE(second->Connected());
  EXPECT_EQ(Steps(*hosted.Log2),
            (std::vector<std::string>{"LogOpen", std::string("LogSQL ") + kUpgradeQuery}));

  if (hosted.Kind == TProviderKind::SQLite) {
    // The file is encrypted: without the key it reads as no database.
    auto keyless = hosted.Host.CreateObject<IDataProvider>("TSQLiteDataProvider");
    SetPropValue(*keyless->GetObject(), "LibName", Variant(std::string(kSqlCipherLibrary)));
    SetPropValue(*keyless->GetObject(), "DataBaseFile", Variant(hosted.Temp.File("store.db")));
    keyless->SetActive(true);
    EXPECT_THROW(keyless->OpenSQL("select * from items"), ESqliteException);
  }
}

// An upgrade whose second statement fails is rolled back whole, its error discarded: the
// connection is open and the database as before, on both providers (the server aborts the
// transaction at the failure; the rollback ends it the same way).
TAMSORA_SCENARIO(DataServicesScenario, FailedUpgradeIsRolledBack) {
  TProviderHost hosted;
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson() + R"js(,
      "upgrade": { "class": "TDBInitializer", "Initializations": [ {
        "Conditions": [ { "Compares": { "QuerySQL": "select * from items limit 1",
          "items": [ { "FieldName": "price", "CompareType": "ctFieldNotExist" } ] } } ],
        "ExecuteSQL": [ { "SQL": "alter table items add column price integer" },
                        { "SQL": "insert into nowhere values (1)" } ] } ] },
      "connection": { "class": "TDBConnection", "DBInitializer": { "ref": "upgrade" } } } })js");
  auto provider = hosted.Host.GetObject<IDataProvider>("provider");
  provider->SetActive(true);
  provider->ExecSQL("create table items (id integer primary key, name text)");
  provider->ExecSQL("insert into items (id, name) values (1, 'one')");
  hosted.Log->Clear();

  auto connection = hosted.Host.GetObject<IDBConnection>("connection");
  SetPropValue(*connection->GetObject(), "ProviderID", Variant(std::string("provider")));
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{
                                    std::string("LogSQL ") + kUpgradeQuery,
                                    "LogTransaction 0",
                                    "LogSQL alter table items add column price integer",
                                    "LogError",
                                    "LogTransaction 2",
                                }));
  auto row = provider->OpenSQL("select * from items");
  EXPECT_EQ(row->GetFieldCount(), 2) << "the added column is rolled back";
  EXPECT_EQ(row->GetRecordCount(), 1);
  EXPECT_FALSE(provider->InTransaction());
}

using DataServicesOnBothProviders = ProviderScenarioTest;

TEST_P(DataServicesOnBothProviders, AFailedUpgradeIsRolledBackWholeAndItsErrorDiscarded) {
  EXPECT_TRUE(RunOnProvider("DataServicesScenario.FailedUpgradeIsRolledBack"));
}

TEST_P(DataServicesOnBothProviders, ConnectionUpgradesTheDatabaseOnceAndNeverAgain) {
  EXPECT_TRUE(RunOnProvider("DataServicesScenario.ConnectionUpgradesOnce"));
}

TAMSORA_SCENARIO(DataServicesScenario, ConnectionSettingsAndFailures) {
  TProviderHost hosted(TProviderKind::SQLite);
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson("other") + " } }");
  auto connection = hosted.Host.CreateObject<IDBConnection>("TDBConnection");
  TObject& object = *connection->GetObject();
  EXPECT_EQ(connection->GetClassName(), "TDBConnection");
  EXPECT_EQ(InvokeClassMethod(object.ClassInfo(), "GetClassPath", {}).AsString(),
            "TDBConnection>TXQInvokableInterfacedObject>TXQInterfacedObject>TXQObject>TObject");
  EXPECT_EQ(InvokeClassMethod(object.ClassInfo(), "UnitName", {}).AsString(),
            "Tamsora_DataPersistence_ConnectionImpl");

  // No provider: Open and Close name what is missing.
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { connection->Open(); },
      "Open needs a data provider; the connection holds none: no ProviderID is set."));
  EXPECT_TRUE(
      ThrowsWithPrefix<XQException>([&] { connection->Close(); }, "Close needs a data provider"));

  // " Main " is asked for once: the registry has nothing under it yet, and what it said is
  // named when a provider is needed.
  SetPropValue(object, "ProviderID", Variant(std::string(" Main ")));
  EXPECT_EQ(GetPropValue(object, "ProviderID").AsString(), "Main");
  EXPECT_FALSE(connection->Connected());
  const std::string registrySaid = hosted.Host.Registry().GetLastError();
  EXPECT_THAT(registrySaid, ::testing::HasSubstr("Main"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { connection->Open(); },
      "Open needs a data provider; the connection holds none: the host registry gave none for "
      "ProviderID \"Main\" (" +
          registrySaid + ")."));
  // A provider class that cannot be made is named with the registry's reason.
  hosted.Host.LoadConfiguration(R"({ "objects": { "unmade": { "class": "TNoSuchProvider" } } })");
  auto unmade = hosted.Host.CreateObject<IDBConnection>("TDBConnection");
  SetPropValue(*unmade->GetObject(), "ProviderID", Variant(std::string("unmade")));
  try {
    unmade->Open();
    ADD_FAILURE() << "a connection without a provider opened";
  } catch (const XQException& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("ProviderID \"unmade\""));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("TNoSuchProvider"));
  }
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson("Main") + " } }");
  SetPropValue(object, "ProviderID", Variant(std::string("main ")));
  EXPECT_FALSE(connection->Connected()) << "an equal ID asks the registry again";
  EXPECT_EQ(GetPropValue(object, "ProviderID").AsString(), "Main");
  SetPropValue(object, "ProviderID", Variant(std::string("Main\t")));
  EXPECT_FALSE(connection->Connected());

  // Another ID is asked for; once a provider is held, later IDs are only stored.
  auto fresh = hosted.Host.CreateObject<IDBConnection>("TDBConnection");
  SetPropValue(*fresh->GetObject(), "ProviderID", Variant(std::string("Main")));
  EXPECT_TRUE(fresh->Connected());
  auto held = fresh->GetProvider();
  SetPropValue(*fresh->GetObject(), "ProviderID", Variant(std::string("elsewhere")));
  EXPECT_EQ(fresh->GetProvider(), held);
  fresh->ReleaseProvider(nullptr);
  fresh->ReleaseProvider(held.Get());
  EXPECT_TRUE(fresh->Connected());
  fresh->Close();
  EXPECT_FALSE(fresh->Connected());
  fresh->Open();
  EXPECT_TRUE(fresh->Connected());

  // An initializer that fails inside the property write is swallowed and counts as started.
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson("Main") + R"json(,
      "broken": { "class": "TDBInitializer", "Initializations": [ {
        "Conditions": [ { "Compares": { "QuerySQL": "select * from nowhere",
                                        "items": [ { "FieldName": "x" } ] } } ],
        "ExecuteSQL": [ { "SQL": "create table never (x)" } ] } ] },
      "swallowing": { "class": "TDBConnection", "ProviderID": "Main",
                      "DBInitializer": { "ref": "broken" } } } })json");
  hosted.Log->Clear();
  auto swallowing = hosted.Host.GetObject<IDBConnection>("swallowing");
  EXPECT_TRUE(swallowing->Connected());
  EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{"LogOpen", "LogError"}));
  hosted.Log->Clear();
  swallowing->Open();
  EXPECT_TRUE(Steps(*hosted.Log).empty()) << "the initializer ran again";

  // Set while the provider is closed, the initializer waits for Open, which propagates its error.
  auto opening = hosted.Host.CreateObject<IDBConnection>("TDBConnection");
  SetPropValue(*opening->GetObject(), "ProviderID", Variant(std::string("Main")));
  opening->Close();
  SetPropValue(*opening->GetObject(), "DBInitializer",
               Variant(InterfacePtr<IInterface>(hosted.Host.GetObject<IDBInitializer>("broken"))));
  EXPECT_THROW(opening->Open(), ESqliteException);
  EXPECT_TRUE(opening->Connected());
  EXPECT_NO_THROW(opening->Open());
}

TAMSORA_SCENARIO(DataServicesScenario, FailedOpenDuringConfigurationIsRetriedByOpen) {
  TProviderHost hosted(TProviderKind::SQLite);
  // The database's directory does not exist yet: the open in the ProviderID write fails.
  hosted.Host.LoadConfiguration(std::string(R"({ "objects": {
      "provider": { "class": "TSQLiteDataProvider", "LibName": ")") +
                                kSqlCipherLibrary + R"js(", "DataBaseFile": "later/store.db",
                    "Log": { "ref": "log" } },
      "upgrade": { "class": "TDBInitializer", "Initializations": [ {
        "Conditions": [ { "Compares": { "QuerySQL": "select 1 as one", "items": [
            { "FieldName": "one", "CompareType": "ctFieldExist" } ] } } ],
        "ExecuteSQL": [ { "SQL": "create table made (x)" } ] } ] } } })js");
  auto connection = hosted.Host.CreateObject<IDBConnection>("TDBConnection");
  TObject& object = *connection->GetObject();
  SetPropValue(object, "DBInitializer",
               Variant(InterfacePtr<IInterface>(hosted.Host.GetObject<IDBInitializer>("upgrade"))));
  EXPECT_THROW(SetPropValue(object, "ProviderID", Variant(std::string("provider"))),
               ESqliteException);
  EXPECT_FALSE(connection->Connected());
  ASSERT_NE(connection->GetProvider(), nullptr) << "the provider stays held";

  std::filesystem::create_directory(hosted.Temp.Path() / "later");
  connection->Open();  // opens now, and runs the initializer, which had not started
  EXPECT_TRUE(connection->Connected());
  auto tables = connection->GetProvider()->OpenSQL(
      "select count(*) as n from sqlite_master where name = 'made'");
  EXPECT_EQ(tables->GetAsInteger("n"), 1);
}

TEST(DataServices, AFailedOpenDuringConfigurationIsRetriedByOpenWithTheInitializer) {
  EXPECT_TRUE(RunScenario("DataServicesScenario.FailedOpenDuringConfigurationIsRetriedByOpen"));
}

TEST(DataServices, ConnectionAsksForItsProviderOncePerChangeAndReportsFailuresAsSpecifiedPerPath) {
  EXPECT_TRUE(RunScenario("DataServicesScenario.ConnectionSettingsAndFailures"));
}

constexpr const char* kControlJson = R"(,
    "connection": { "class": "TDBConnection", "ProviderID": "provider" },
    "control": { "class": "TDataControl", "Connection": { "ref": "connection" },
      "SQLMap": [
        { "ID": "ByName", "SQL": "select id, name from items where name = '#{Param[0]}'" },
        { "ID": "After", "SQL": "select id from items where id > #{Param[0]} order by id" },
        { "ID": "Add", "SQL": " insert into items (id, name) values (#{Param[0]}, #{Param[1]}) " },
        { "ID": "Count", "SQL": "select count(*) as n from items" } ] } } })";

std::int32_t CountOf(IDataControl& control) {
  return control.GetDataSet("count")->GetAsInteger("n");
}

TAMSORA_SCENARIO(DataServicesScenario, DataControlRunsMappedStatements) {
  TProviderHost hosted;
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson() + kControlJson);
  auto control = hosted.Host.GetObject<IDataControl>("control");
  EXPECT_EQ(InvokeClassMethod(control->GetObject()->ClassInfo(), "UnitName", {}).AsString(),
            "Tamsora_DataPersistence_DataControlImpl");
  control->ExecuteSQL("create table items (id integer primary key, name text)");
  for (std::int32_t id = 1; id <= 25; ++id) {
    EXPECT_EQ(control->Execute("Add", {id, std::string("n") + std::to_string(id)}), 0);
  }
  EXPECT_EQ(CountOf(*control), 25);

  // By ID with arguments, and a page: 10 of the rows after id 5 skipped, 5 returned.
  auto byName = control->GetDataSet("ByName", {std::string("n3")});
  ASSERT_EQ(byName->GetRecordCount(), 1);
  EXPECT_EQ(byName->GetAsInteger("id"), 3);
  auto page = control->GetDataSet("After", {5}, 10, 5);
  ASSERT_EQ(page->GetRecordCount(), 5);
  EXPECT_EQ(page->GetAsInteger("id"), 16);
  page->Last();
  EXPECT_EQ(page->GetAsInteger("id"), 20);
  EXPECT_EQ(control->GetDataSetBySQL("select id from items where id <= #{Param[0]}", {4}, 1, 2)
                ->GetRecordCount(),
            2);
  EXPECT_EQ(control->Execute("Add", {100, std::string("O'Brien")}), 0);
  EXPECT_EQ(control->GetDataSet("ByName", {std::string("O'Brien")})->GetAsInteger("id"), 100);
  EXPECT_EQ(control->GetXMLData("ByName", {std::string("n3")}), "");
  EXPECT_EQ(control->GetXMLDataBySQL("select * from items"), "");
  EXPECT_EQ(control->GetSQL("bYnAmE"), "select id, name from items where name = '#{Param[0]}'");
  EXPECT_EQ(
      InvokeMethod(*control->GetObject(), "GetSQL", {Variant(std::string("Count"))}).AsString(),
      "select count(*) as n from items");
  try {
    control->GetDataSet("unknown");
    ADD_FAILURE() << "an unknown ID ran";
  } catch (const XQException& error) {
    EXPECT_TRUE(hosted.IsProviderError(error)) << error.what();
  }
  EXPECT_EQ(control->GetStoredProcDataSet("proc", {}), nullptr);
  EXPECT_EQ(control->GetStoredProcXMLData("proc", {}), "");
  EXPECT_EQ(control->ExecuteStoredProc("proc", {1}), -1);

  // A facade transaction committed: begun twice, committed once; the second commit does nothing.
  hosted.Log->Clear();
  control->BeginTransaction();
  control->BeginTransaction();
  EXPECT_TRUE(control->InTransaction());
  control->Execute("Add", {200, std::string("kept")});
  control->CommitTransaction();
  EXPECT_FALSE(control->InTransaction());
  control->CommitTransaction();
  EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{
                                    "LogTransaction 0",
                                    "LogSQL insert into items (id, name) values (200, 'kept')",
                                    "LogTransaction 1",
                                }));
  EXPECT_EQ(CountOf(*control), 27);

  // Rolled back: the statements inside are gone.
  control->BeginTransaction();
  control->Execute("Add", {300, std::string("gone")});
  control->ExecuteSQL("delete from items where id < #{Param[0]}", {10});
  EXPECT_EQ(CountOf(*control), 19);
  control->RollbackTransaction();
  EXPECT_FALSE(control->InTransaction());
  EXPECT_EQ(CountOf(*control), 27);

  // A transaction provider closed meanwhile is opened again for the next statement.
  control->BeginTransaction();
  hosted.Host.GetObject<IDBConnection>("connection")->Close();  // rolls the transaction back
  EXPECT_FALSE(control->InTransaction());
  EXPECT_EQ(CountOf(*control), 27);
  EXPECT_TRUE(hosted.Host.GetObject<IDBConnection>("connection")->Connected());
  control->CommitTransaction();

  // A facade destroyed inside its transaction rolls it back.
  {
    auto transient = hosted.Host.CreateObject<IDataControl>("TDataControl");
    SetPropValue(
        *transient->GetObject(), "Connection",
        Variant(InterfacePtr<IInterface>(hosted.Host.GetObject<IDBConnection>("connection"))));
    transient->BeginTransaction();
    transient->ExecuteSQL("delete from items");
    EXPECT_EQ(CountOf(*control), 0) << "the transaction is the provider's: every facade sees it";
  }
  EXPECT_EQ(CountOf(*control), 27);
  EXPECT_FALSE(hosted.Host.GetObject<IDataProvider>("provider")->InTransaction());

  // A failing commit still ends the facade transaction.
  control->BeginTransaction();
  control->ExecuteSQL("create table later (x integer)");
  auto provider = hosted.Host.GetObject<IDataProvider>("provider");
  provider->RollbackTransaction();  // behind the facade's back
  EXPECT_NO_THROW(control->CommitTransaction());
  EXPECT_FALSE(control->InTransaction());
}

TEST_P(DataServicesOnBothProviders,
       DataControlRunsMappedStatementsWithArgumentsPagesAndTransactions) {
  EXPECT_TRUE(RunOnProvider("DataServicesScenario.DataControlRunsMappedStatements"));
}

INSTANTIATE_TEST_SUITE_P(AllProviders, DataServicesOnBothProviders, kAllProviders,
                         ProviderTestName);

// The SQLSTATE of the server's exception that body raises ("" and a failure otherwise).
std::string ServerErrorState(const std::function<void()>& body) {
  try {
    body();
  } catch (const EPostgresException& error) {
    return error.SQLState();
  }
  ADD_FAILURE() << "no server error";
  return {};
}

// A statement that fails inside a facade transaction. SQLite goes on with the transaction and
// commits the rest; the server aborts it, so later statements fail (25P02) and so does the
// commit, which ends the transaction rolled back instead of reporting lost work as committed.
TAMSORA_SCENARIO(DataServicesScenario, FailedStatementInsideATransaction) {
  TProviderHost hosted;
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson() + kControlJson);
  auto control = hosted.Host.GetObject<IDataControl>("control");
  control->ExecuteSQL("create table items (id integer primary key, name text)");
  control->BeginTransaction();
  control->Execute("Add", {1, std::string("before")});
  try {
    control->ExecuteSQL("insert into nowhere values (1)");
    ADD_FAILURE() << "a statement on a missing table ran";
  } catch (const XQException& error) {
    EXPECT_TRUE(hosted.IsProviderError(error)) << error.what();
  }
  if (hosted.Kind == TProviderKind::SQLite) {
    control->Execute("Add", {2, std::string("after")});
    hosted.Log->Clear();
    control->CommitTransaction();
    EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{"LogTransaction 1"}));
    EXPECT_EQ(CountOf(*control), 2);
  } else {
    EXPECT_EQ(ServerErrorState([&] {
                control->Execute("Add", {2, std::string("after")});
              }),
              "25P02");
    hosted.Log->Clear();
    EXPECT_EQ(ServerErrorState([&] { control->CommitTransaction(); }), "25P02")
        << "the commit of an aborted transaction reports success";
    EXPECT_EQ(Steps(*hosted.Log), (std::vector<std::string>{"LogTransaction 2", "LogError"}));
    EXPECT_EQ(CountOf(*control), 0);
  }
  EXPECT_FALSE(control->InTransaction());

  // The provider goes on: the next transaction commits.
  control->BeginTransaction();
  control->Execute("Add", {3, std::string("next")});
  control->CommitTransaction();
  EXPECT_EQ(CountOf(*control), hosted.Kind == TProviderKind::SQLite ? 3 : 1);
}

TEST_P(DataServicesOnBothProviders, AFailedStatementInsideATransactionIsNeverCommittedAsSuccess) {
  EXPECT_TRUE(RunOnProvider("DataServicesScenario.FailedStatementInsideATransaction"));
}

// Facade transactions that end on the server's side. A COMMIT the server refuses (a deferred
// constraint) has ended the transaction: the facade's next transaction is one again, so its
// rollback leaves nothing. A COMMIT whose connection goes leaves the outcome unknown: the
// facade keeps its transaction until the caller rolls it back, and then the provider serves the
// next transaction on a new session.
TAMSORA_SCENARIO(DataServicesScenario, TransactionsTheServerEnded) {
  TProviderHost hosted;
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson() + kControlJson);
  auto control = hosted.Host.GetObject<IDataControl>("control");
  control->ExecuteSQL(
      "create table items (id integer unique deferrable initially deferred, name text)");

  control->BeginTransaction();
  control->Execute("Add", {1, std::string("one")});
  control->Execute("Add", {1, std::string("again")});
  EXPECT_EQ(ServerErrorState([&] { control->CommitTransaction(); }), "23505");
  EXPECT_FALSE(control->InTransaction());
  control->BeginTransaction();
  control->Execute("Add", {2, std::string("retried")});
  control->RollbackTransaction();
  EXPECT_EQ(CountOf(*control), 0) << "the retried insert ran outside a transaction";

  control->BeginTransaction();
  control->Execute("Add", {3, std::string("in flight")});
  const std::int32_t backend =
      control->GetDataSetBySQL("select pg_backend_pid() as p")->GetAsInteger("p");
  hosted.RunOnServer(
      {"do $$ begin perform pg_terminate_backend(" + std::to_string(backend) + "); end $$"});
  const std::string lost = ServerErrorState([&] { control->CommitTransaction(); });
  EXPECT_TRUE(lost == "08006" || lost == "57P01") << lost;
  EXPECT_TRUE(control->InTransaction()) << "the facade keeps the transaction it could not end";
  EXPECT_NO_THROW(control->RollbackTransaction());
  EXPECT_FALSE(control->InTransaction());
  for (int round = 0; round < 3; ++round) {
    control->BeginTransaction();
    control->Execute("Add", {10 + round, std::string("after")});
    control->CommitTransaction();
  }
  EXPECT_EQ(CountOf(*control), 3);
}

class DataServicesOnTheServer : public ProviderScenarioTest {};

TEST_P(DataServicesOnTheServer, TransactionsTheServerEndedEndInTheFacadeToo) {
  EXPECT_TRUE(RunOnProvider("DataServicesScenario.TransactionsTheServerEnded"));
}

INSTANTIATE_TEST_SUITE_P(Server, DataServicesOnTheServer, kServerProviders, ProviderTestName);

TAMSORA_SCENARIO(DataServicesScenario, DataControlMissingPieces) {
  TProviderHost hosted(TProviderKind::SQLite);
  auto control = hosted.Host.CreateObject<IDataControl>("TDataControl");
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { control->GetDataSetBySQL("select 1"); },
                                             "GetDataSetBySQL needs a Connection; none is "
                                             "assigned."));
  EXPECT_TRUE(ThrowsWithPrefix<XQException>([&] { control->BeginTransaction(); },
                                            "BeginTransaction needs a Connection"));
  EXPECT_NO_THROW(control->CommitTransaction());
  EXPECT_FALSE(control->InTransaction());

  // A connection without a provider: assigning it opens it, which fails, and it stays assigned.
  auto connection = hosted.Host.CreateObject<IDBConnection>("TDBConnection");
  TObject& object = *control->GetObject();
  EXPECT_THROW(SetPropValue(object, "Connection", Variant(InterfacePtr<IInterface>(connection))),
               XQException);
  EXPECT_TRUE(ThrowsWithPrefix<XQException>([&] { control->ExecuteSQL("select 1"); },
                                            "ExecuteSQL needs a data provider"));
  EXPECT_TRUE(ThrowsWithPrefix<XQException>([&] { control->GetDataSet("x", {}, 0, 1); },
                                            "GetDataSetBySQL needs a data provider"));

  // The SQL map is the facade's own; it is filled, never replaced.
  TObject* map = GetObjectProp(object, "SQLMap");
  ASSERT_NE(map, nullptr);
  EXPECT_NO_THROW(SetObjectProp(object, "SQLMap", map));
  EXPECT_TRUE(ThrowsWithPrefix<XQException>([&] { SetObjectProp(object, "SQLMap", nullptr); },
                                            "SQLMap can not be replaced"));
  auto other = hosted.Host.CreateObject<IDataControl>("TDataControl");
  EXPECT_TRUE(ThrowsWithPrefix<XQException>(
      [&] { SetObjectProp(object, "SQLMap", GetObjectProp(*other->GetObject(), "SQLMap")); },
      "SQLMap can not be replaced"));
}

TEST(DataServices, DataControlNamesTheMissingConnectionProviderOrMap) {
  EXPECT_TRUE(RunScenario("DataServicesScenario.DataControlMissingPieces"));
}

}  // namespace
}  // namespace tamsora::test
