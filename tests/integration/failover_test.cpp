// A replicated server losing its primary, as a host sees it through the data services: each
// scenario child starts a primary and a streaming standby of its own (support/
// postgres_standby.h, Unix sockets only), configures a provider whose Host lists both, writes
// through a data control, stops the primary at once (immediate mode) and promotes the standby.
// What must hold: the transaction in flight raises and leaves nothing behind, the next
// transaction commits on the new primary, no row whose commit was acknowledged under synchronous
// replication is lost, and a read outside a transaction succeeds without the caller retrying.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "scenario_support.h"
#include "support/postgres_server.h"
#include "support/postgres_standby.h"
#include "support/test_support.h"
#include "tamsora/data_control.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::test {
namespace {

using hostkit::THost;

constexpr const char* kPostgresModule = TAMSORA_POSTGRES_MODULE_LIBRARY;

// Rows written and acknowledged before the failover, in transactions of kRowsPerTransaction.
constexpr std::int32_t kAcknowledgedRows = 300;
constexpr std::int32_t kRowsPerTransaction = 10;
// The ids of the transaction in flight when the primary goes.
constexpr std::int32_t kInFlightFirstId = 100000;

// A primary with one synchronous streaming standby, both started by this process.
struct TReplicatedServer {
  TPostgresTestServer Primary;
  TPostgresTestStandby Standby{Primary};

  // Starts both and makes every commit on the primary wait until the standby has flushed it.
  ::testing::AssertionResult Start() {
    if (!Primary.Start()) return ::testing::AssertionFailure() << Primary.Reason();
    if (!Standby.Start()) return ::testing::AssertionFailure() << Standby.Reason();
    for (const char* sql :
         {"ALTER SYSTEM SET synchronous_standby_names = '*'",
          "ALTER SYSTEM SET synchronous_commit = 'on'", "SELECT pg_reload_conf()"}) {
      if (!Primary.Psql(sql)) return ::testing::AssertionFailure() << "failed: " << sql;
    }
    return ::testing::AssertionSuccess();
  }

  // The Host of a provider that may reach either server, the primary listed first.
  std::string Hosts() const { return Primary.SocketDir() + "," + Standby.SocketDir(); }
};

// "connection"/"control" on "provider" and "connection2"/"control2" on "provider2" (writers, on
// whichever server accepts writes) and "readers"/"reports" on "reader" (any server, the first
// listed that answers), all on the hosts of hosts (a comma-separated list).
std::string Configuration(const std::string& hosts) {
  // The writers name the hosts in a multi-host connection string, the reader in Host.
  const auto provider = [&](const char* id, const char* attributes) {
    const bool writer = std::string_view(attributes) == "read-write";
    return std::string("\"") + id + R"(": { "class": "TPostgresDataProvider", )" +
           (writer ? "" : R"("Host": ")" + hosts + "\", ") +
           R"("Database": "postgres", "User": "postgres", "ConnectTimeout": 5, )" +
           R"("ConnectionString": ")" + (writer ? "host=" + hosts + " " : "") +
           "target_session_attrs=" + attributes + R"(", "Log": { "ref": "log" } })";
  };
  return "{ \"objects\": { " + provider("provider", "read-write") + ", " +
         provider("provider2", "read-write") + ", " + provider("reader", "any") + R"(,
    "connection": { "class": "TDBConnection", "ProviderID": "provider" },
    "control": { "class": "TDataControl", "Connection": { "ref": "connection" } },
    "connection2": { "class": "TDBConnection", "ProviderID": "provider2" },
    "control2": { "class": "TDataControl", "Connection": { "ref": "connection2" } },
    "readers": { "class": "TDBConnection", "ProviderID": "reader" },
    "reports": { "class": "TDataControl", "Connection": { "ref": "readers" } } } })";
}

std::int32_t CountOf(IDataControl& control, const std::string& where) {
  return control.GetDataSetBySQL("SELECT count(*) AS n FROM orders WHERE " + where)
      ->GetAsInteger("n");
}

TAMSORA_SCENARIO(FailoverScenario, PrimaryStoppedAndStandbyPromoted) {
  TReplicatedServer servers;
  ASSERT_TRUE(servers.Start());
  TempDir temp;
  hostkit::THostOptions options;
  options.AppPath = temp.Path().string() + "/";
  THost host(options);
  host.LoadModule(kModuleLibrary);
  host.LoadModule(kPostgresModule);
  InterfacePtr<hostkit::TRecordingDBLog> log(hostkit::TRecordingDBLog::Create());
  host.Registry().SetObject("log", InterfacePtr<IInterface>(static_cast<IDBLog*>(log.Get())));
  host.LoadConfiguration(Configuration(servers.Hosts()));
  auto control = host.GetObject<IDataControl>("control");
  auto reports = host.GetObject<IDataControl>("reports");

  control->ExecuteSQL("CREATE TABLE orders (id int PRIMARY KEY, note text NOT NULL)");
  ASSERT_TRUE(servers.Primary.WaitForSynchronousStandbys(1));
  std::int32_t acknowledged = 0;
  while (acknowledged < kAcknowledgedRows) {
    control->BeginTransaction();
    for (std::int32_t i = 0; i < kRowsPerTransaction; ++i, ++acknowledged) {
      control->ExecuteSQL("INSERT INTO orders VALUES (#{Param[0]}, 'acknowledged')",
                          {acknowledged});
    }
    control->CommitTransaction();
  }
  EXPECT_EQ(CountOf(*reports, "true"), kAcknowledgedRows) << "the reader sees the primary";

  // Two transactions in flight, begun and written to on the primary, which then goes away: the
  // server is lost at the next statement of the first and at the COMMIT of the second.
  auto control2 = host.GetObject<IDataControl>("control2");
  control->BeginTransaction();
  control->ExecuteSQL("INSERT INTO orders VALUES (#{Param[0]}, 'in flight')", {kInFlightFirstId});
  control2->BeginTransaction();
  control2->ExecuteSQL("INSERT INTO orders VALUES (#{Param[0]}, 'in flight')",
                       {kInFlightFirstId + 1});
  const auto lost = std::chrono::steady_clock::now();
  servers.Primary.Stop();
  ASSERT_TRUE(servers.Standby.Promote()) << servers.Standby.Reason();
  const auto promoted = std::chrono::steady_clock::now();

  const auto expectLost = [](IDataControl& writer, const auto& rest) {
    try {
      rest();
      ADD_FAILURE() << "a transaction in flight went on after its server was gone";
    } catch (const EPostgresException& error) {
      // The server's reason when it arrived before the connection closed, else 08006.
      EXPECT_TRUE(error.SQLStateClass() == "08" || error.SQLState().starts_with("57P"))
          << error.Message();
      EXPECT_TRUE(writer.InTransaction()) << "the caller's rollback ends it";
      writer.RollbackTransaction();
    }
    EXPECT_FALSE(writer.InTransaction());
  };
  expectLost(*control, [&] {
    control->ExecuteSQL("INSERT INTO orders VALUES (#{Param[0]}, 'in flight')",
                        {kInFlightFirstId + 2});
    control->CommitTransaction();
  });
  expectLost(*control2, [&] { control2->CommitTransaction(); });

  // The first statement of the reader after the failover is a read: it succeeds as it is.
  const std::int32_t found = CountOf(*reports, "note = 'acknowledged'");
  const auto readAgain = std::chrono::steady_clock::now();
  EXPECT_EQ(found, kAcknowledgedRows) << "no acknowledged row is lost";
  EXPECT_EQ(CountOf(*reports, "id >= " + std::to_string(kInFlightFirstId)), 0)
      << "nothing of the transaction in flight";
  EXPECT_EQ(
      reports->GetDataSetBySQL("SELECT pg_is_in_recovery() AS r")->FieldByName("r")->GetAsBoolean(),
      false)
      << "the reader is on the promoted server";

  // The next transaction of each writer commits on the new primary.
  for (IDataControl* writer : {control.Get(), control2.Get()}) {
    writer->BeginTransaction();
    writer->ExecuteSQL("INSERT INTO orders VALUES (#{Param[0]}, 'after')",
                       {kAcknowledgedRows + (writer == control.Get() ? 0 : 1)});
    writer->CommitTransaction();
  }
  const auto committedAgain = std::chrono::steady_clock::now();
  EXPECT_TRUE(servers.Standby.Psql(
      "DO $$ BEGIN IF (SELECT count(*) FROM orders WHERE note = 'after') <> 2 THEN "
      "RAISE EXCEPTION 'missing'; END IF; END $$"))
      << "the row is on the promoted server";
  EXPECT_EQ(CountOf(*control, "true"), kAcknowledgedRows + 2);

  const auto ms = [&](auto until) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - lost).count();
  };
  std::cout << "failover: " << acknowledged << " rows acknowledged, " << found
            << " found after promotion; the reader's first read after the primary stopped "
               "succeeded after "
            << ms(readAgain) << " ms and both writers had committed again after "
            << ms(committedAgain) << " ms; the stop and the promotion took " << ms(promoted)
            << " ms of that\n";
  control.Reset();
  control2.Reset();
  reports.Reset();
  log.Reset();
}

TEST(Failover, InFlightTransactionRaisesAndNoAcknowledgedRowIsLostAndReadsGoOn) {
  TPostgresTestServer probe;
  if (!probe.BinariesFound()) GTEST_SKIP() << probe.Reason();
  EXPECT_TRUE(RunScenario("FailoverScenario.PrimaryStoppedAndStandbyPromoted"));
}

}  // namespace
}  // namespace tamsora::test
