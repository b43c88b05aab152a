// When the engine rolls a transaction back by itself (here: writes beyond a file-size limit fail
// as on a full disk), nothing of the transaction survives and nothing the caller runs afterwards
// slips into the database in its place: a failed COMMIT ends the transaction, and after a failed
// statement the caller's statements raise until the caller rolls back.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/file_size_limit.h"
#include "provider_fixture.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using Lines = std::vector<std::string>;

std::string Count(IDataProvider& provider, const std::string& table) {
  return provider.OpenSQL("select count(*) from " + table)->GetField(0)->GetAsString();
}

// Lifts the limit again however the test ends.
struct TFileSizeLimit {
  explicit TFileSizeLimit(std::uint64_t bytes) { EXPECT_TRUE(platform::LimitFileSize(bytes)); }
  ~TFileSizeLimit() {
    EXPECT_TRUE(platform::LimitFileSize(std::numeric_limits<std::uint64_t>::max()));
  }
};

constexpr const char* kLostPrefix =
    "Error executing SQL: the transaction was rolled back by the database after \"insert into "
    "big select randomblob(3000) from big\" failed with error [";

// Fills a transaction of 30 rows of 3000 bytes (the engine keeps cachePages pages in memory
// before it writes them to the file), then runs fail with writes limited to 40000 bytes per
// file; fail must throw.
void FailInsideATransaction(IDataProvider& provider, TRecordingLog& log, int cachePages,
                            void (*fail)(IDataProvider&)) {
  provider.SetActive(true);
  provider.ExecSQL("pragma cache_size = " + std::to_string(cachePages));
  provider.ExecSQL("create table big (v blob)");
  provider.ExecSQL("create table t (who text)");
  provider.BeginTransaction();
  for (int row = 0; row < 30; ++row) provider.ExecSQL("insert into big values (randomblob(3000))");
  const TFileSizeLimit limit(40000);
  log.Clear();
  EXPECT_THROW(fail(provider), ESqliteException);
}

void SpillTheCache(IDataProvider& p) {
  p.ExecSQL("insert into big select randomblob(3000) from big");
}

// Begin starts a new transaction, and a rollback takes back what it did; nothing survives.
void ExpectANewTransactionAndNothingLeft(IDataProvider& provider, TRecordingLog& log) {
  log.Clear();
  provider.BeginTransaction();
  provider.ExecSQL("insert into t values ('rolled back')");
  provider.RollbackTransaction();
  EXPECT_EQ(log.Lines(),
            (Lines{"SQL BEGIN TRANSACTION", "Transaction 0",
                   "SQL insert into t values ('rolled back')", "SQL ROLLBACK", "Transaction 2"}));
  EXPECT_EQ(Count(provider, "t"), "0") << "a row the caller rolled back survived";
  EXPECT_EQ(Count(provider, "big"), "0");
  EXPECT_EQ(provider.OpenSQL("pragma integrity_check")->GetField(0)->GetAsString(), "ok");
  provider.SetActive(false);  // closing has no transaction to roll back
}

TEST_F(ProviderTest, ACommitTheEngineRolledBackEndsTheTransactionAndNothingOfItSurvives) {
  P().SetDataBaseFile(Temp.File("commit.db"));
  FailInsideATransaction(*Provider, *Log, 2000, [](IDataProvider& p) { p.CommitTransaction(); });
  EXPECT_FALSE(Provider->InTransaction());
  const Lines failed = Logged();
  ASSERT_GE(failed.size(), 2U);
  EXPECT_TRUE(failed[0].ends_with(" | COMMIT")) << failed[0];
  EXPECT_EQ(failed[1], "Transaction 2") << "the engine's rollback is reported";
  ExpectANewTransactionAndNothingLeft(*Provider, *Log);
}

TEST_F(ProviderTest, AfterTheEngineRolledBackAStatementsTransactionStatementsRaiseUntilRollback) {
  P().SetDataBaseFile(Temp.File("statement.db"));
  FailInsideATransaction(*Provider, *Log, 4, SpillTheCache);
  const Lines failed = Logged();
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_TRUE(failed[0].ends_with(" | insert into big select randomblob(3000) from big"));
  EXPECT_TRUE(Provider->InTransaction()) << "the caller's transaction ends with its rollback";

  // The statements the caller meant for its transaction do not autocommit on their own, and
  // a begin does not start a transaction beside the lost one.
  Provider->BeginTransaction();
  for (const char* sql : {"insert into t values ('autocommitted')", "select count(*) from t"}) {
    SCOPED_TRACE(sql);
    EXPECT_TRUE(tamsora::test::ThrowsWithPrefix<ESqliteException>([&] { Provider->ExecSQL(sql); },
                                                                  kLostPrefix));
    EXPECT_TRUE(tamsora::test::ThrowsWithPrefix<ESqliteException>([&] { Provider->OpenSQL(sql); },
                                                                  kLostPrefix));
  }
  try {
    Provider->ExecSQL("insert into t values ('autocommitted')");
  } catch (const ESqliteException& error) {
    EXPECT_TRUE(std::string(error.what())
                    .ends_with("; roll back to go on.\r\"insert into t values ('autocommitted')\""))
        << error.what();
  }
  Log->Clear();
  Provider->RollbackTransaction();
  EXPECT_EQ(Logged(), (Lines{"Transaction 2"})) << "the engine has rolled back: nothing runs";
  EXPECT_FALSE(Provider->InTransaction());
  ExpectANewTransactionAndNothingLeft(*Provider, *Log);
}

TEST_F(ProviderTest, ACommitAfterTheEngineRolledBackAStatementsTransactionRaisesAndEndsIt) {
  P().SetDataBaseFile(Temp.File("statement.db"));
  FailInsideATransaction(*Provider, *Log, 4, SpillTheCache);
  Log->Clear();
  EXPECT_TRUE(tamsora::test::ThrowsWithMessage<ESqliteException>(
      [&] { Provider->CommitTransaction(); },
      std::string(kLostPrefix)
              .replace(0, std::string_view("Error executing SQL").size(),
                       "Error committing the transaction") +
          "10]: Some kind of disk I/O error occurred; nothing of it was committed."));
  EXPECT_FALSE(Provider->InTransaction());
  const Lines ended = Logged();
  ASSERT_EQ(ended.size(), 2U);
  EXPECT_EQ(ended[0], "Transaction 2");
  EXPECT_TRUE(ended[1].starts_with("Error 0 Error committing the transaction: ")) << ended[1];
  ExpectANewTransactionAndNothingLeft(*Provider, *Log);
}

}  // namespace
}  // namespace tamsora::sqlite::test
