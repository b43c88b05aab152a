// The provider's transaction state follows the server's: a COMMIT the server refuses ends the
// transaction (flag, log and the next BEGIN agree), and a lost connection outside a transaction
// ends its mark with the reconnect, after which the new session serves every statement (inside
// a transaction the rollback ends it: failure_test.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "postgres_fixture.h"

namespace tamsora::postgres::test {
namespace {

std::int32_t CountOf(IDataProvider& provider, const std::string& table) {
  return provider.OpenSQL("SELECT count(*)::int AS n FROM " + table)->GetAsInteger("n");
}

TEST_F(PostgresProviderTest, ACommitTheServerRefusesEndsTheTransactionSoARetryIsAtomic) {
  Provider->ExecSQL("CREATE TABLE d (id int UNIQUE DEFERRABLE INITIALLY DEFERRED)");
  Provider->ExecSQL("CREATE TABLE s (v int)");
  InterfacePtr<IDataProvider> rival = NewProvider();
  rival->SetActive(true);
  struct TCase {
    const char* Name;
    const char* State;
    std::function<void()> Work;  // inside Provider's open transaction
  } cases[] = {
      {"deferred unique constraint", "23505",
       [&] {
         Provider->ExecSQL("INSERT INTO d VALUES (1)");
         Provider->ExecSQL("INSERT INTO d VALUES (1)");
       }},
      {"serializable write skew", "40001",
       [&] {
         Provider->OpenSQL("SELECT sum(v) FROM s");
         rival->ExecSQL("BEGIN ISOLATION LEVEL SERIALIZABLE");
         rival->OpenSQL("SELECT sum(v) FROM s");
         Provider->ExecSQL("INSERT INTO s VALUES (1)");
         rival->ExecSQL("INSERT INTO s VALUES (2)");
         rival->ExecSQL("COMMIT");
       }},
  };
  Provider->ExecSQL("SET default_transaction_isolation = 'serializable'");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Provider->BeginTransaction();
    c.Work();
    Log->Clear();
    const EPostgresException error = ExpectPostgresError([&] { Provider->CommitTransaction(); });
    EXPECT_EQ(error.SQLState(), c.State);
    EXPECT_FALSE(Provider->InTransaction()) << "the server ended the transaction";
    const auto logged = Logged();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_TRUE(logged[0].starts_with("Error")) << logged[0];
    EXPECT_EQ(logged[1], "Transaction 2");
    EXPECT_TRUE(logged[2].starts_with("Error")) << logged[2];

    // The retry is a transaction again: its rollback leaves nothing behind.
    const std::int32_t before = CountOf(*Provider, "d") + CountOf(*Provider, "s");
    Provider->BeginTransaction();
    Provider->ExecSQL("INSERT INTO d VALUES (7)");
    Provider->ExecSQL("INSERT INTO s VALUES (7)");
    Provider->RollbackTransaction();
    EXPECT_EQ(CountOf(*Provider, "d") + CountOf(*Provider, "s"), before);
  }
}

TEST_F(PostgresProviderTest, AConnectionLostOutsideATransactionEndsWithTheReconnect) {
  InterfacePtr<IDataProvider> killer = NewProvider();
  killer->SetActive(true);
  killer->OpenSQL("SELECT pg_terminate_backend($1)", {BackendOf(*Provider)});
  // A statement that may write (a plain read would run again on a new session at once).
  ExpectPostgresError([&] { Provider->ExecSQL("SET application_name = 'after the loss'"); });

  // One new session serves what follows: its settings hold, and transactions work on it.
  const std::int32_t session = BackendOf(*Provider);
  Provider->ExecSQL("SET statement_timeout = '4321ms'");
  EXPECT_EQ(Provider->OpenSQL("SHOW statement_timeout")->GetAsString("statement_timeout"),
            "4321ms");
  EXPECT_EQ(BackendOf(*Provider), session);
  Provider->BeginTransaction();
  Provider->ExecSQL("CREATE TABLE t (id int)");
  Provider->CommitTransaction();
  EXPECT_EQ(CountOf(*Provider, "t"), 0);
  EXPECT_EQ(BackendOf(*Provider), session);
}

}  // namespace
}  // namespace tamsora::postgres::test
