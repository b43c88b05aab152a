// Reads spread over the standbys of a replicated server, as a host configures them: a scenario
// child starts a primary and two streaming standbys of its own (Unix sockets only) and opens
// many read-only providers whose Host lists all three with target_session_attrs=prefer-standby.
// Without LoadBalanceHosts every session lands on the first standby listed; with it the
// sessions spread over both standbys and none lands on the primary. A write committed with
// synchronous_commit = remote_apply is seen at once by a read on either standby.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scenario_support.h"
#include "support/postgres_server.h"
#include "support/postgres_standby.h"
#include "support/test_support.h"
#include "tamsora/data_provider.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/object.h"

namespace tamsora::test {
namespace {

using hostkit::THost;

constexpr const char* kPostgresModule = TAMSORA_POSTGRES_MODULE_LIBRARY;
// Readers per configuration: all of them on one of two standbys by chance has odds of 2^-23.
constexpr int kReaders = 24;

// A provider on hosts (a comma-separated list, in its connection string) with the given
// target_session_attrs.
InterfacePtr<IDataProvider> NewProvider(THost& host, const std::string& hosts,
                                        const std::string& attributes, bool readOnly,
                                        bool loadBalanceHosts) {
  auto provider = host.CreateObject<IDataProvider>("TPostgresDataProvider");
  TObject& object = *provider->GetObject();
  SetPropValue(object, "Database", Variant(std::string("postgres")));
  SetPropValue(object, "User", Variant(std::string("postgres")));
  SetPropValue(object, "ConnectionString",
               Variant("host=" + hosts + " target_session_attrs=" + attributes));
  SetPropValue(object, "ReadOnly", Variant(readOnly));
  SetPropValue(object, "LoadBalanceHosts", Variant(loadBalanceHosts));
  provider->SetActive(true);
  return provider;
}

// The socket directory of the server that provider's session is on.
std::string ServerOf(IDataProvider& provider) {
  return provider.OpenSQL("SELECT current_setting('unix_socket_directories') AS d")
      ->GetAsString("d");
}

TAMSORA_SCENARIO(ReadScalingScenario, ReadOnlyProvidersSpreadOverTheStandbys) {
  TPostgresTestServer primary;
  ASSERT_TRUE(primary.Start()) << primary.Reason();
  TPostgresTestStandby first(primary);
  TPostgresTestStandby second(primary);
  ASSERT_TRUE(first.Start()) << first.Reason();
  ASSERT_TRUE(second.Start()) << second.Reason();
  // Both standbys confirm every commit; remote_apply then waits until both have applied it.
  ASSERT_TRUE(primary.Psql("ALTER SYSTEM SET synchronous_standby_names = '2 (*)'"));
  ASSERT_TRUE(primary.Psql("SELECT pg_reload_conf()"));

  TempDir temp;
  hostkit::THostOptions options;
  options.AppPath = temp.Path().string() + "/";
  THost host(options);
  host.LoadModule(kPostgresModule);
  const std::string hosts =
      primary.SocketDir() + "," + first.SocketDir() + "," + second.SocketDir();

  for (const bool loadBalanceHosts : {false, true}) {
    std::vector<InterfacePtr<IDataProvider>> readers;
    std::map<std::string, int> sessions;
    for (int i = 0; i < kReaders; ++i) {
      readers.push_back(NewProvider(host, hosts, "prefer-standby", true, loadBalanceHosts));
      ++sessions[ServerOf(*readers.back())];
    }
    EXPECT_EQ(sessions.count(primary.SocketDir()), 0u) << "a standby was there to take it";
    if (loadBalanceHosts) {
      EXPECT_GT(sessions[first.SocketDir()], 0);
      EXPECT_GT(sessions[second.SocketDir()], 0);
    } else {
      EXPECT_EQ(sessions[first.SocketDir()], kReaders) << "the first standby listed takes all";
    }
  }

  auto writer = NewProvider(host, hosts, "read-write", false, true);
  EXPECT_EQ(ServerOf(*writer), primary.SocketDir());
  // Both standbys must be streaming before a commit can wait for them.
  ASSERT_TRUE(primary.WaitForSynchronousStandbys(2));
  writer->ExecSQL("CREATE TABLE seen (v int)");
  writer->ExecSQL("SET synchronous_commit = remote_apply");
  std::vector<InterfacePtr<IDataProvider>> standbys;
  for (int i = 0; i < 8; ++i) {
    standbys.push_back(NewProvider(host, hosts, "standby", true, true));
  }
  for (int round = 1; round <= 3; ++round) {
    writer->ExecSQL("INSERT INTO seen VALUES ($1)", {round});
    for (auto& reader : standbys) {
      EXPECT_EQ(reader->OpenSQL("SELECT max(v) AS v FROM seen")->GetAsInteger("v"), round)
          << "read your write on " << ServerOf(*reader);
    }
  }
}

TEST(ReadScaling, ReadOnlyProvidersSpreadOverTheStandbysWithLoadBalanceHosts) {
  TPostgresTestServer probe;
  if (!probe.BinariesFound()) GTEST_SKIP() << probe.Reason();
  EXPECT_TRUE(RunScenario("ReadScalingScenario.ReadOnlyProvidersSpreadOverTheStandbys"));
}

}  // namespace
}  // namespace tamsora::test
