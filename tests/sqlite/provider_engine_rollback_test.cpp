// When the engine rolls a transaction back by itself (here: writes beyond a file-size limit fail
// as on a full disk), the provider's transaction flag and its log calls follow the engine, so
// that what the caller rolls back afterwards is really gone.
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

TEST_F(ProviderTest, AFailureTheEngineRolledBackEndsTheTransactionAndNothingOfItSurvives) {
  const struct {
    const char* Name;
    // Pages the engine keeps in memory before it writes a transaction's pages to the file.
    int CachePages;
    // Runs after 30 rows of 3000 bytes were inserted inside the transaction, with writes
    // limited to 40000 bytes per file; must throw.
    void (*Fail)(IDataProvider&);
    const char* FailedSQL;
  } cases[] = {
      {"the commit", 2000, [](IDataProvider& p) { p.CommitTransaction(); }, "COMMIT"},
      {"a statement that spills the cache", 4,
       [](IDataProvider& p) { p.ExecSQL("insert into big select randomblob(3000) from big"); },
       "insert into big select randomblob(3000) from big"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.Name);
    P().SetDataBaseFile(Temp.File(std::string(entry.FailedSQL).substr(0, 6) + ".db"));
    Provider->SetActive(true);
    Provider->ExecSQL("pragma cache_size = " + std::to_string(entry.CachePages));
    Provider->ExecSQL("create table big (v blob)");
    Provider->ExecSQL("create table t (who text)");
    Provider->BeginTransaction();
    for (int row = 0; row < 30; ++row)
      Provider->ExecSQL("insert into big values (randomblob(3000))");
    {
      const TFileSizeLimit limit(40000);
      Log->Clear();
      EXPECT_THROW(entry.Fail(*Provider), ESqliteException);
    }
    EXPECT_FALSE(Provider->InTransaction());
    const Lines failed = Logged();
    ASSERT_GE(failed.size(), 2U);
    EXPECT_TRUE(failed[0].ends_with(std::string(" | ") + entry.FailedSQL)) << failed[0];
    EXPECT_EQ(failed[1], "Transaction 2") << "the engine's rollback is reported";

    // Begin starts a new transaction, and a rollback takes back what it did.
    Log->Clear();
    Provider->BeginTransaction();
    Provider->ExecSQL("insert into t values ('rolled back')");
    Provider->RollbackTransaction();
    EXPECT_EQ(Logged(),
              (Lines{"SQL BEGIN TRANSACTION", "Transaction 0",
                     "SQL insert into t values ('rolled back')", "SQL ROLLBACK", "Transaction 2"}));
    EXPECT_EQ(Count(*Provider, "t"), "0") << "a row the caller rolled back survived";
    EXPECT_EQ(Count(*Provider, "big"), "0");
    EXPECT_EQ(Provider->OpenSQL("pragma integrity_check")->GetField(0)->GetAsString(), "ok");
    Provider->SetActive(false);  // closing has no transaction to roll back
  }
}

}  // namespace
}  // namespace tamsora::sqlite::test
