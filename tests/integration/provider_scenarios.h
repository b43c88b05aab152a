// Scenarios that run once per provider from one host configuration shape: the parent side is a
// value-parameterised fixture over TProviderKind that starts the PostgreSQL test server (and
// pgbouncer in transaction mode in front of it) when its provider needs it (one of each per
// test process, started at first use and stopped when the tests end) and runs a scenario child
// for the provider; the child side is a host with
// both module libraries loaded, recording log sinks and a fresh database of the provider the
// parent named. Used by one thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_configurations.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"

namespace tamsora::test {

// The provider a scenario child runs on (the argument "--provider=<ProviderKindName>"; SQLite
// when the parent named none).
TProviderKind ScenarioProviderKind();

// A host with the data-persistence and the server-database modules loaded, recording log
// sinks "log" and "log2" in its registry, in a fresh application directory (relative file
// names land there). On the server the public schema is dropped and made anew first, so every
// scenario starts from an empty database.
struct TProviderHost {
  explicit TProviderHost(TProviderKind kind = ScenarioProviderKind());
  ~TProviderHost();
  TProviderHost(const TProviderHost&) = delete;
  TProviderHost& operator=(const TProviderHost&) = delete;

  // ProviderJson for this host's provider and database.
  std::string ProviderJson(const std::string& id = "provider",
                           const std::string& log = "log") const;
  // Whether error is the exception class this host's provider raises for a failed statement.
  bool IsProviderError(const XQException& error) const;
  // Server only: runs each statement of sqls on the server's database "postgres" as its
  // superuser, on a session of its own that is closed afterwards.
  void RunOnServer(const std::vector<std::string>& sqls);

  const TProviderKind Kind;
  TempDir Temp;
  hostkit::THost Host;
  InterfacePtr<hostkit::TRecordingDBLog> Log{hostkit::TRecordingDBLog::Create()};
  InterfacePtr<hostkit::TRecordingDBLog> Log2{hostkit::TRecordingDBLog::Create()};

 private:
  hostkit::THostOptions Options() const;
};

// The parent side: TEST_P(ProviderScenarioTest-alias, ...) { EXPECT_TRUE(RunOnProvider(...)); }
// with INSTANTIATE_TEST_SUITE_P(BothProviders, alias, kBothProviders, ProviderTestName). On the
// server, SetUp skips only when the server binaries (or pgbouncer) are not installed
// (scripts/setup.sh installs them) and fails when they are but do not start. The child gets
// the socket directory as --pg-host and, behind the pooler, its port as --pg-port.
class ProviderScenarioTest : public ::testing::TestWithParam<TProviderKind> {
 protected:
  void SetUp() override;
  // Runs the scenario test testName in a child on this test's provider.
  ::testing::AssertionResult RunOnProvider(const std::string& testName) const;

 private:
  std::vector<std::string> Arguments_;
};

inline const auto kBothProviders =
    ::testing::Values(TProviderKind::SQLite, TProviderKind::Postgres);
// Both providers, the server also behind a transaction pooler.
inline const auto kAllProviders = ::testing::Values(TProviderKind::SQLite, TProviderKind::Postgres,
                                                    TProviderKind::PostgresPooled);
// For the scenarios of what only a server does, directly and behind the pooler.
inline const auto kServerProviders =
    ::testing::Values(TProviderKind::Postgres, TProviderKind::PostgresPooled);

std::string ProviderTestName(const ::testing::TestParamInfo<TProviderKind>& info);

}  // namespace tamsora::test
