// For the tests of what a transaction pooler does to sessions: a real pgbouncer in transaction
// mode in front of the executable's server, one per test suite (started before its first test,
// stopped after its last), with a pool of one server connection per database and user, so that
// every client of the pooler shares one server session. Serves one test at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "postgres_fixture.h"
#include "support/pgbouncer_server.h"

namespace tamsora::postgres::test {

using tamsora::test::TPgBouncerTestServer;

class PooledProviderTest : public PostgresProviderTest {
 protected:
  static void SetUpTestSuite() {
    if (Server() == nullptr) return;
    auto pooler = std::make_unique<TPgBouncerTestServer>(
        *Server(), TPgBouncerTestServer::TPoolMode::Transaction, 1);
    if (!pooler->BinaryFound()) {
      PoolerMissing() = pooler->Reason();
      return;
    }
    // Installed but not startable is a fault of this machine, not a reason to skip.
    ASSERT_TRUE(pooler->Start()) << "pgbouncer did not start: " << pooler->Reason();
    Pooler() = std::move(pooler);
  }
  static void TearDownTestSuite() { Pooler().reset(); }

  void SetUp() override {
    PostgresProviderTest::SetUp();
    if (IsSkipped()) return;
    if (!Pooler()) GTEST_SKIP() << PoolerMissing();
  }

  // A new provider, unopened, that reaches database through the pooler as the superuser. Its
  // statement cache is off: the clients of a transaction pooler of this version share server
  // sessions, which cannot carry one client's prepared statements.
  static InterfacePtr<IDataProvider> NewPooledProvider(const std::string& database = "postgres") {
    InterfacePtr<IDataProvider> provider = NewProvider();
    Object(provider).SetStatementCacheSize(0);
    Object(provider).SetHost(Pooler()->SocketDir());
    Object(provider).SetPort(std::to_string(TPgBouncerTestServer::kPort));
    Object(provider).SetDatabase(database);
    return provider;
  }

  static std::unique_ptr<TPgBouncerTestServer>& Pooler() {
    static std::unique_ptr<TPgBouncerTestServer> pooler;
    return pooler;
  }
  static std::string& PoolerMissing() {
    static std::string reason;
    return reason;
  }
};

}  // namespace tamsora::postgres::test
