// The statement cache on a real connection: a text cached from its second run on, capacity,
// least-recently-used eviction, lending, and statements that come back reset and without
// bindings.
#include <gtest/gtest.h>

#include <string>

#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_query.h"
#include "sqlite/sqlite_statement_cache.h"
#include "support/test_support.h"

namespace tamsora::sqlite {
namespace {

class StatementCacheTest : public tamsora::test::TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Library.Load(tamsora::test::kSqlCipherLibrary));
    ASSERT_EQ(Library.Api().open(Temp.File("cache.db").c_str(), &Db), kSQLiteOk);
  }
  void TearDown() override {
    Cache.Clear();
    EXPECT_EQ(Library.Api().close(Db), kSQLiteOk) << "a statement was left unfinalized";
  }

  // Prepares sql outside the cache and hands it over with Keep.
  void Keep(const std::string& sql) {
    TSQLiteStatement stmt(Library.Api(), &Cache);
    ASSERT_EQ(stmt.Prepare(Db, sql), kSQLiteOk);
  }
  // Runs sql's first and second preparation through Keep: cached from then on.
  void KeepTwice(const std::string& sql) {
    Keep(sql);
    Keep(sql);
  }
  static std::string Text(int i) { return "select " + std::to_string(i); }

  TSQLiteLibrary Library;
  sqlite3* Db = nullptr;
  TSQLiteStatementCache Cache{Library.Api()};
};

TEST_F(StatementCacheTest, ATextIsCachedOnItsSecondRunAndReusedAfterThat) {
  Keep(Text(1));
  EXPECT_EQ(Cache.Size(), 0U) << "a text seen once was cached";
  EXPECT_EQ(Cache.Take(Text(1)), nullptr);
  Keep(Text(1));
  EXPECT_EQ(Cache.Size(), 1U);
  TStatementEntry* entry = Cache.Take(Text(1));
  ASSERT_NE(entry, nullptr);
  const sqlite3_stmt* cached = entry->Stmt;
  Cache.Give(*entry);
  entry = Cache.Take(Text(1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Stmt, cached) << "the cached statement was not reused";
  Cache.Give(*entry);
  // Texts run once each, more than the cache holds, neither get cached nor push it out.
  for (int i = 100; i < 100 + 4 * static_cast<int>(TSQLiteStatementCache::kCapacity); ++i) {
    Keep(Text(i));
  }
  EXPECT_EQ(Cache.Size(), 1U);
  entry = Cache.Take(Text(1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Stmt, cached);
  Cache.Give(*entry);
  // Clear forgets the texts seen: the next run of a text is its first again.
  Keep(Text(2));
  Cache.Clear();
  Keep(Text(2));
  EXPECT_EQ(Cache.Size(), 0U);
}

TEST_F(StatementCacheTest, KeepsAtMostItsCapacityAndEvictsTheLeastRecentlyUsed) {
  const int capacity = static_cast<int>(TSQLiteStatementCache::kCapacity);
  for (int i = 0; i < capacity; ++i) KeepTwice(Text(i));
  EXPECT_EQ(Cache.Size(), TSQLiteStatementCache::kCapacity);
  // Statement 0 used again: now statement 1 is the least recently used.
  TStatementEntry* first = Cache.Take(Text(0));
  ASSERT_NE(first, nullptr);
  Cache.Give(*first);
  KeepTwice(Text(capacity));
  EXPECT_EQ(Cache.Size(), TSQLiteStatementCache::kCapacity);
  EXPECT_EQ(Cache.Take(Text(1)), nullptr);
  for (int i : {0, 2, capacity}) {
    TStatementEntry* entry = Cache.Take(Text(i));
    ASSERT_NE(entry, nullptr) << i;
    Cache.Give(*entry);
  }
}

TEST_F(StatementCacheTest, ALentStatementIsNotLentTwiceNorReplacedByADuplicate) {
  KeepTwice(Text(1));
  TStatementEntry* lent = Cache.Take(Text(1));
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(Cache.Take(Text(1)), nullptr);  // in use: a second user prepares its own
  Keep(Text(1));                            // the duplicate is finalized, not kept
  EXPECT_EQ(Cache.Size(), 1U);
  Cache.Give(*lent);
  EXPECT_EQ(Cache.Take(Text(1)), lent);
  Cache.Give(*lent);
}

TEST_F(StatementCacheTest, AStatementComesBackResetAndWithoutBindings) {
  const TSQLiteApi& api = Library.Api();
  KeepTwice("select ?");
  TStatementEntry* entry = Cache.Take("select ?");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(api.bind_int64(entry->Stmt, 1, 42), kSQLiteOk);
  ASSERT_EQ(api.step(entry->Stmt), kSQLiteRow);  // stopped in the middle of its result
  EXPECT_EQ(api.column_int64(entry->Stmt, 0), 42);
  Cache.Give(*entry);
  entry = Cache.Take("select ?");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(api.step(entry->Stmt), kSQLiteRow);  // runs from the start, the parameter NULL
  EXPECT_EQ(api.column_type(entry->Stmt, 0), 5);
  Cache.Give(*entry);
}

}  // namespace
}  // namespace tamsora::sqlite
