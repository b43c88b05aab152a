// ReadOnly holds per transaction: behind a transaction pooler whose one server session serves
// every client, the read-only provider's writes fail (inside its transactions and outside them)
// while another client's writes on the same server session succeed.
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

}  // namespace
}  // namespace tamsora::postgres::test
