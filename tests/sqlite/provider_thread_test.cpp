/*
 * Drives one shared provider from eight threads at once and checks that results, transaction
 * membership and error texts stay with the statement they belong to. The fixture fills t with
 * numbered rows and leaves w empty for the threads to write to. Workers that check results raise
 * an atomic counter on a mismatch, and the main thread asserts on it after RunThreads has joined
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sqlite/provider_fixture.h"
#include "sqlite/sqlite_data_types.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 25;
constexpr int kRows = 2000;
// Must stay below kRows, since first is taken modulo their difference: 1950 possible starts, the
// last window covering ids 1950 to 1999.
constexpr int kWindow = 50;

class ProviderThreadsTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    MapTypes({{"INTEGER", TSQLiteDataType::stInteger, TFieldType::ftLargeInt},
              {"TEXT", TSQLiteDataType::stText, TFieldType::ftString}});
    Provider->SetActive(true);
    Provider->ExecSQL("create table t (id integer primary key, name text)");
    Provider->ExecSQL("create table w (thread integer, round integer)");
    Provider->ExecSQL(
        "insert into t with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
        std::to_string(kRows) + ") select n, 'name ' || n from c");
    Log->Clear();
  }

  // Runs body(thread) on kThreads threads at once and waits for all of them.
  template <class Body>
  static void RunThreads(const Body& body) {
    std::vector<std::thread> threads;
    // Each std::thread gets its own copy of body, but lambdas that capture by reference still
    // share the caller's locals, which the joins keep alive. An exception leaving body would end
    // the process through std::terminate.
    for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(body, thread);
    for (std::thread& thread : threads) thread.join();
  }
};

TEST_F(ProviderThreadsTest, SharedProviderGivesEveryThreadCompleteAndCorrectResults) {
  std::atomic<int> wrong{0};
  RunThreads([&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      // Spreads the threads over different windows: thread 7 in round 24 gives 1477 + 888 = 2365,
      // modulo 1950 is 415, so ids 416 to 465 are expected.
      const int first = (thread * 211 + round * 37) % (kRows - kWindow) + 1;
      InterfacePtr<IDataSet> result =
          Provider->OpenSQL("select id, name from t where id >= " + std::to_string(first) +
                            " order by id limit " + std::to_string(kWindow));
      if (result->GetRecordCount() != kWindow) ++wrong;
      int expected = first;
      for (result->First(); !result->Eof(); result->Next(), ++expected) {
        if (result->GetAsInteger("id") != expected ||
            result->GetAsString("name") != "name " + std::to_string(expected)) {
          ++wrong;
        }
      }
      Provider->ExecSQL("insert into w values (" + std::to_string(thread) + ", " +
                        std::to_string(round) + ")");
      if (Provider->OpenSQL("select * from t", first, 3)->GetRecordCount() != 3) ++wrong;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  // The factor 1000 keeps the pairs apart because round stays below it: thread 2, round 3 becomes
  // 2003. Two counts of 200 rule out lost and doubled inserts.
  InterfacePtr<IDataSet> counts =
      Provider->OpenSQL("select count(*), count(distinct thread * 1000 + round) from w");
  EXPECT_EQ(counts->GetField(0)->GetAsInteger(), kThreads * kRounds);
  EXPECT_EQ(counts->GetField(1)->GetAsInteger(), kThreads * kRounds);
  // Every statement was reported once, none as a failure.
  int sqlLines = 0;
  for (const std::string& line : Logged()) {
    EXPECT_FALSE(line.starts_with("Error")) << line;
    if (line.starts_with("SQL ")) ++sqlLines;
  }
  // Each round runs two queries and one insert, 8 * 25 * 3 = 600, and the count query above adds
  // one.
  EXPECT_EQ(sqlLines, kThreads * kRounds * 3 + 1);
}

TEST_F(ProviderThreadsTest, StatementsOfAllThreadsRunInsideTheProvidersTransaction) {
  Provider->BeginTransaction();
  RunThreads([&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      Provider->ExecSQL("insert into w values (" + std::to_string(thread) + ", " +
                        std::to_string(round) + ")");
    }
  });
  // Takes back all 200 inserts; a row written outside this transaction would survive and show in
  // the count.
  Provider->RollbackTransaction();
  EXPECT_EQ(Provider->OpenSQL("select count(*) from w")->GetField(0)->GetAsInteger(), 0);

  Provider->BeginTransaction();
  RunThreads([&](int thread) {
    Provider->ExecSQL("insert into w values (" + std::to_string(thread) + ", 0)");
  });
  Provider->CommitTransaction();
  EXPECT_EQ(Provider->OpenSQL("select count(*) from w")->GetField(0)->GetAsInteger(), kThreads);
}

TEST_F(ProviderThreadsTest, EveryFailureCarriesTheEngineTextOfItsOwnStatement) {
  // Failing and succeeding statements of all threads interleave on the one connection: each
  // failure must report the error of its own statement, read before another statement ran.
  std::atomic<int> wrong{0};
  RunThreads([&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      // The name is unique to thread and round, so a message picked up from another thread's
      // failure cannot contain it.
      const std::string table = "missing_" + std::to_string(thread) + "_" + std::to_string(round);
      try {
        Provider->OpenSQL("select * from " + table);
        ++wrong;
      } catch (const ESqliteException& error) {
        if (error.Message().find("no such table: " + table) == std::string::npos) {
          ++wrong;
        }
      }
      try {
        Provider->ExecSQL("insert into " + table + " values (1)");
        ++wrong;
      } catch (const ESqliteException& error) {
        if (error.Message().find("no such table: " + table) == std::string::npos) {
          ++wrong;
        }
      }
      // A query that succeeds between the failures must not inherit their error. It reads without
      // First, so a fresh result has to stand on its first row.
      if (Provider->OpenSQL("select id from t where id = " + std::to_string(round + 1))
              ->GetAsInteger("id") != round + 1) {
        ++wrong;
      }
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tamsora::sqlite::test
