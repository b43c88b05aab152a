// ReadOnly holds per transaction: behind a transaction pooler whose one server session serves
// every client, the read-only provider's writes fail (inside its transactions and outside them)
// while another client's writes on the same server session succeed; a statement that fails
// inside its implicit read-only transaction leaves nothing open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "pooler_fixture.h"

namespace tamsora::postgres::test {
namespace {

constexpr const char* kReadOnlyViolation = "25006";

TEST_F(PooledProviderTest, ReadOnlyHoldsForItsOwnStatementsAndNeverReachesAnotherClient) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  InterfacePtr<IDataProvider> reader = NewPooledProvider();
  Object(reader).SetReadOnly(true);
  reader->SetActive(true);
  InterfacePtr<IDataProvider> writer = NewPooledProvider();
  writer->SetActive(true);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(reader->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), round);
    EXPECT_EQ(ExpectPostgresError([&] { reader->ExecSQL("INSERT INTO t VALUES (-1)"); }).SQLState(),
              kReadOnlyViolation);
    reader->BeginTransaction();
    EXPECT_EQ(ExpectPostgresError([&] { reader->ExecSQL("INSERT INTO t VALUES (-2)"); }).SQLState(),
              kReadOnlyViolation);
    reader->RollbackTransaction();
    EXPECT_NO_THROW(writer->ExecSQL("INSERT INTO t VALUES ($1)", {round}));
    writer->BeginTransaction();
    EXPECT_NO_THROW(writer->ExecSQL("UPDATE t SET id = id"));
    writer->CommitTransaction();
  }
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 3);
  EXPECT_EQ(Provider->OpenSQL("SELECT min(id) AS m FROM t")->GetAsInteger("m"), 0);
}

// A failing statement of a read-only provider ends its implicit transaction: the next
// statement and the next transaction run as usual, also after the connection went.
TEST_F(PostgresProviderTest, ReadOnlyStatementsThatFailLeaveNoTransactionBehind) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  P().SetReadOnly(true);
  struct TCase {
    const char* Sql;
    const char* State;
  } cases[] = {
      {"SELEC 1", "42601"},
      {"SELECT 1 / 0", "22012"},
      {"INSERT INTO t VALUES (1)", "25006"},
      {"  ", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ExpectPostgresError([&] { Provider->OpenSQL(c.Sql); }).SQLState(), c.State);
    EXPECT_EQ(Provider->OpenSQL("SELECT 2 AS v")->GetAsInteger("v"), 2);
    Provider->BeginTransaction();
    EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 0);
    Provider->CommitTransaction();
  }
  InterfacePtr<IDataProvider> killer = NewProvider();
  killer->SetActive(true);
  killer->OpenSQL("SELECT pg_terminate_backend($1)", {BackendOf(*Provider)});
  // A statement that may write (a plain read would run again on a new session at once).
  const EPostgresException lost =
      ExpectPostgresError([&] { Provider->ExecSQL("SET application_name = 'after the loss'"); });
  EXPECT_THAT(lost.Message(), ::testing::HasSubstr("connection to the server was lost"));
  EXPECT_EQ(Provider->OpenSQL("SELECT 3 AS v")->GetAsInteger("v"), 3);
}

}  // namespace
}  // namespace tamsora::postgres::test
