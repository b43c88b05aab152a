// Coordination of providers in different processes on one database file: each peer is a
// sync_peer process with a provider of its own and a diagnostic trace of its own. What happened
// in which order is read from the peers' traces and from the rows their statements wrote, never
// from sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/named_event.h"
#include "platform/named_shared_memory.h"
#include "sqlite/sqlite_result_text.h"
#include "sqlite/sync_coordinator.h"
#include "support/test_support.h"
#include "sync_peer_process.h"
#include "sync_test_support.h"

namespace tamsora::sqlite {
namespace {

using test::TokenText;
using test::TSyncPeer;
using test::TTestProvider;
using Lines = std::vector<std::string>;

// "ok <start> <end>" of an exec answer: the nanoseconds the statement took.
std::int64_t StatementNanoseconds(const std::string& answer) {
  std::istringstream words(answer);
  std::string ok;
  std::int64_t start = 0;
  std::int64_t end = 0;
  words >> ok >> start >> end;
  return end - start;
}

std::string Waiting(std::uint32_t owner, std::uint32_t own) {
  return "TransactionDB: " + TokenText(owner) + "; SQLiteDB: " + TokenText(own);
}

class SyncProcesses : public test::TempDirTest {
 protected:
  void SetUp() override {
    std::ofstream{File};
    TTestProvider(File, false)->ExecSQL("CREATE TABLE t (who TEXT, seen INTEGER)");
    ASSERT_TRUE(A.IsReady() && B.IsReady()) << "sync_peer did not start";
  }
  // The shared word of the file, read as another holder.
  std::uint32_t Word() {
    return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(WordMemory.Data())).load();
  }
  std::string Count(const std::string& who) {
    return TTestProvider(File, false).Query("SELECT count(*) FROM t WHERE who = '" + who + "'");
  }

  const std::string File = Temp.File("shared.db");
  TSyncPeer A{Temp.Path().string()};
  TSyncPeer B{Temp.Path().string()};
  platform::TNamedEvent Event = platform::TNamedEvent::CreateOrOpen(SyncBaseName(File));
  platform::TNamedSharedMemory WordMemory =
      platform::TNamedSharedMemory::CreateOrOpen(SyncBaseName(File) + "_Map", kSyncWordObjectSize);
};

TEST_F(SyncProcesses, AStatementWaitsForAnotherProcesssTransactionAndRunsAfterItsCommit) {
  const std::uint32_t a = A.Open(File);
  const std::uint32_t b = B.Open(File);
  ASSERT_EQ(A.Ask("begin"), "ok");
  EXPECT_EQ(Word(), a);
  for (int row = 0; row < 3; ++row)
    ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('A', 0)").starts_with("ok"));
  Event.Reset();

  const std::size_t from = B.Trace().size();
  B.Send("exec INSERT INTO t SELECT 'B', count(*) FROM t");
  ASSERT_TRUE(B.TraceShows("WaitForSingleObject begin", from));
  ASSERT_EQ(A.Ask("commit"), "ok");
  const std::string answer = B.Answer();
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;

  EXPECT_EQ(Word(), 0U);
  EXPECT_EQ(B.TraceFrom(from),
            (Lines{Waiting(a, b), "WaitForSingleObject begin", "WaitForSingleObject end"}));
  EXPECT_EQ(TTestProvider(File, false).Query("SELECT seen FROM t WHERE who = 'B'"), "3")
      << "B's statement ran before A's rows were committed";
  EXPECT_LT(StatementNanoseconds(answer), 4'000'000'000) << "B ran into the timeout";
}

TEST_F(SyncProcesses, ABusyStepIsRetriedAfterAWaitAndSucceedsOnceTheLockIsGone) {
  A.Open(File);
  const std::uint32_t b = B.Open(File);
  ASSERT_EQ(B.Ask("query SELECT count(*) FROM t"), "ok 0");  // B knows the schema now
  // A holds the write lock outside the provider's transaction: nothing is recorded, so B runs
  // into the lock and backs off on the event.
  ASSERT_TRUE(A.Ask("exec BEGIN IMMEDIATE").starts_with("ok"));
  ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('A', 0)").starts_with("ok"));
  ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('A', 0)").starts_with("ok"));
  Event.Reset();  // A's statements signalled; B's wait must end with A's commit

  const std::size_t from = B.Trace().size();
  B.Send("exec INSERT INTO t SELECT 'B', count(*) FROM t");
  ASSERT_TRUE(B.TraceShows(SQLiteResultText(5), from));
  ASSERT_TRUE(A.Ask("exec COMMIT").starts_with("ok"));  // finished outside a transaction: signals
  const std::string answer = B.Answer();
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;

  EXPECT_EQ(B.TraceFrom(from),
            (Lines{Waiting(b, b), SQLiteResultText(5), "SQLiteStep -> WaitForSingleObject end"}));
  EXPECT_EQ(TTestProvider(File, false).Query("SELECT seen FROM t WHERE who = 'B'"), "2");
  EXPECT_LT(StatementNanoseconds(answer), 4'000'000'000) << "B ran into the bound";
}

TEST_F(SyncProcesses, ACommitAndAFreshConnectionsFirstReadDoNotWaitForEachOther) {
  // On an encrypted file a fresh connection's first read derives the key while it holds the
  // shared lock, a window of many milliseconds in which A begins, writes and commits: A's COMMIT
  // meets B's lock, and B's next step meets A's pending lock.
  const std::string file = Temp.File("keyed.db");
  ASSERT_EQ(A.Ask("key first key"), "ok");
  ASSERT_EQ(B.Ask("key first key"), "ok");
  A.Open(file);
  ASSERT_TRUE(A.Ask("exec CREATE TABLE t (who TEXT, seen INTEGER)").starts_with("ok"));
  // Generous bounds, the key derivation included: the fault made both sit out the 5 s bound.
  constexpr auto kBound = std::chrono::seconds(2);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::uint32_t b = B.Open(file);  // a fresh connection: no schema, no key derived yet
    const std::size_t from = B.Trace().size();
    const auto readStart = std::chrono::steady_clock::now();
    B.Send("query SELECT count(*) FROM t");
    ASSERT_TRUE(B.TraceShows(Waiting(b, b), from));  // B goes on to read at once
    ASSERT_EQ(A.Ask("begin"), "ok");
    ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('A', 0)").starts_with("ok "));
    const auto commitStart = std::chrono::steady_clock::now();
    ASSERT_EQ(A.Ask("commit"), "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - commitStart, kBound)
        << "A's commit waited for a reader that waited for A";
    const std::string read = B.Answer();
    EXPECT_TRUE(read.starts_with("ok ")) << read;
    EXPECT_LT(std::chrono::steady_clock::now() - readStart, kBound)
        << "B's first read waited for a commit that waited for B";
  }
  EXPECT_EQ(A.Ask("query SELECT count(*) FROM t"), "ok 3");
}

TEST_F(SyncProcesses, InsideItsTransactionAProviderNeverWaitsForAnotherProcesssBegin) {
  const std::uint32_t a = A.Open(File);
  B.Open(File);
  ASSERT_EQ(A.Ask("begin"), "ok");
  // B's begin waits for A's turn to end; a signal of some other statement's end does not let
  // it record B over A.
  const std::size_t from = B.Trace().size();
  B.Send("begin");
  ASSERT_TRUE(B.TraceShows("WaitForSingleObject begin", from));
  Event.Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Word(), a);
  const std::string insert = A.Ask("exec INSERT INTO t VALUES ('A', 0)");
  ASSERT_TRUE(insert.starts_with("ok ")) << insert;
  EXPECT_LT(StatementNanoseconds(insert), 1'000'000'000) << "A waited inside its transaction";
  ASSERT_EQ(A.Ask("commit"), "ok");
  EXPECT_EQ(B.Answer(), "ok");
  EXPECT_TRUE(B.Ask("exec INSERT INTO t VALUES ('B', 0)").starts_with("ok "));
  ASSERT_EQ(B.Ask("commit"), "ok");
  EXPECT_EQ(Count("A"), "1");
  EXPECT_EQ(Count("B"), "1");
  EXPECT_EQ(Word(), 0U);
}

TEST_F(SyncProcesses, ReadThenWriteTransactionsOfTwoProcessesTakeTurnsWithoutBusyFailures) {
  A.Open(File);
  B.Open(File);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(A.Ask("begin"), "ok");
    ASSERT_TRUE(A.Ask("query SELECT count(*) FROM t").starts_with("ok"));
    B.Send("begin");  // waits for A's turn
    ASSERT_TRUE(A.Ask("exec INSERT INTO t SELECT 'A', count(*) FROM t").starts_with("ok "));
    ASSERT_EQ(A.Ask("commit"), "ok");
    ASSERT_EQ(B.Answer(), "ok");
    ASSERT_TRUE(B.Ask("query SELECT count(*) FROM t").starts_with("ok"));
    ASSERT_TRUE(B.Ask("exec INSERT INTO t SELECT 'B', count(*) FROM t").starts_with("ok "));
    ASSERT_EQ(B.Ask("commit"), "ok");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(TTestProvider(File, false).Query("SELECT group_concat(seen) FROM t"), "0,1,2,3,4,5");
}

TEST_F(SyncProcesses, ReadThenWriteInTwoUnrecordedTransactionsFailsBusyAtOnce) {
  A.Open(File);
  B.Open(File);
  // Deferred transactions begun by hand: each holds a read lock, neither is recorded.
  ASSERT_TRUE(A.Ask("exec BEGIN").starts_with("ok"));
  ASSERT_EQ(A.Ask("query SELECT count(*) FROM t"), "ok 0");
  ASSERT_TRUE(B.Ask("exec BEGIN").starts_with("ok"));
  ASSERT_EQ(B.Ask("query SELECT count(*) FROM t"), "ok 0");
  ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('A', 0)").starts_with("ok "));

  // B cannot write while A holds the write lock, and A cannot commit while B reads: waiting
  // would only sit out the bounds, so B is told at once and rolls back.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(B.Ask("exec INSERT INTO t VALUES ('B', 0)"),
            "error Could not move step, SQLite is Busy.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_TRUE(B.Ask("exec ROLLBACK").starts_with("ok"));
  ASSERT_TRUE(A.Ask("exec COMMIT").starts_with("ok"));
  EXPECT_EQ(Count("A"), "1");
  EXPECT_EQ(Count("B"), "0");
}

TEST_F(SyncProcesses, FiveBusyRoundsGiveUpWithTheBusyError) {
  A.Open(File);
  const std::uint32_t b = B.Open(File);
  ASSERT_EQ(B.Ask("query SELECT count(*) FROM t"), "ok 0");
  // A holds the write lock outside the provider's transaction, so nothing is recorded.
  ASSERT_TRUE(A.Ask("exec BEGIN IMMEDIATE").starts_with("ok"));

  // Somebody keeps finishing statements: every wait of B ends early, the lock stays.
  std::atomic<bool> stop{false};
  std::thread pulses([&] {
    while (!stop.load()) {
      Event.Set();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const std::size_t from = B.Trace().size();
  const std::string answer = B.Ask("exec INSERT INTO t VALUES ('B', 0)");
  stop.store(true);
  pulses.join();

  EXPECT_EQ(answer, "error Could not move step, SQLite is Busy.");
  Lines expected{Waiting(b, b)};
  for (int round = 0; round < 5; ++round) {
    expected.push_back(SQLiteResultText(5));
    expected.push_back("SQLiteStep -> WaitForSingleObject end");
  }
  EXPECT_EQ(B.TraceFrom(from), expected);
  ASSERT_TRUE(A.Ask("exec ROLLBACK").starts_with("ok"));
  EXPECT_EQ(Count("B"), "0");
}

TEST_F(SyncProcesses, AFailingCommitStillClearsTheWordAndSetsTheEvent) {
  const std::uint32_t a = A.Open(File);
  ASSERT_EQ(A.Ask("begin"), "ok");
  // The engine's transaction ends behind the provider's back, so its COMMIT will fail.
  ASSERT_TRUE(A.Ask("exec COMMIT").starts_with("ok"));
  EXPECT_EQ(Word(), a);
  Event.Reset();

  const std::string answer = A.Ask("commit");
  EXPECT_TRUE(answer.starts_with("error Error executing SQL statement")) << answer;
  EXPECT_EQ(Word(), 0U);
  EXPECT_EQ(Event.Wait(0), platform::TWaitResult::Signalled);
}

TEST_F(SyncProcesses, AKilledOwnersTokenIsClearedByTheNextStatementInsteadOfWaitedFor) {
  const std::uint32_t b = B.Open(File);
  const std::uint32_t a = A.Open(File);
  ASSERT_EQ(A.Ask("begin"), "ok");
  ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('A', 0)").starts_with("ok"));
  A.Kill();
  EXPECT_EQ(Word(), a);

  Event.Reset();
  const std::size_t from = B.Trace().size();
  const std::string answer = B.Ask("exec INSERT INTO t VALUES ('B', 1)");
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;
  EXPECT_LT(StatementNanoseconds(answer), 1'000'000'000) << "B waited for a dead owner";
  EXPECT_EQ(B.TraceFrom(from), (Lines{Waiting(a, b)}));
  EXPECT_EQ(Word(), 0U);
  EXPECT_EQ(Count("A"), "0") << "the killed transaction was rolled back by the engine";

  // A transaction of B's own claims the word at once as well.
  ASSERT_EQ(B.Ask("begin"), "ok");
  EXPECT_EQ(Word(), b);
  ASSERT_EQ(B.Ask("commit"), "ok");
  EXPECT_EQ(Word(), 0U);
}

TEST_F(SyncProcesses, AKilledClaimersRecordIsClearedByTheHolderWhoseHandOverNobodyTook) {
  A.Open(File);
  B.Open(File);
  TSyncCoordinator observer;
  ASSERT_EQ(observer.Open(File), "");
  ASSERT_EQ(A.Ask("begin"), "ok");
  const std::size_t from = B.Trace().size();
  B.Send("begin");
  ASSERT_TRUE(B.TraceShows("WaitForSingleObject begin", from));
  EXPECT_EQ(observer.RecordedClaimers(), 1U);
  B.Kill();

  // A's turn has lasted long enough to hand the word over to the (dead) claimer; its next claim
  // leaves it to that claimer for a while, in vain, and then clears the record.
  std::this_thread::sleep_for(kSyncTurnTime);
  ASSERT_EQ(A.Ask("commit"), "ok");
  ASSERT_EQ(A.Ask("begin"), "ok");
  EXPECT_EQ(observer.RecordedClaimers(), 0U) << "the killed claimer still counts as waiting";
  ASSERT_EQ(A.Ask("commit"), "ok");
}

TEST_F(SyncProcesses, ACommitTheEngineRolledBackAtAFileSizeLimitLeavesNoTransactionBehind) {
  const std::uint32_t a = A.Open(File);
  ASSERT_TRUE(A.Ask("exec CREATE TABLE big (v BLOB)").starts_with("ok"));
  ASSERT_EQ(A.Ask("limit 40000"), "ok");
  ASSERT_EQ(A.Ask("begin"), "ok");
  for (int row = 0; row < 30; ++row) {
    ASSERT_TRUE(A.Ask("exec INSERT INTO big VALUES (randomblob(3000))").starts_with("ok"));
  }
  const std::string commit = A.Ask("commit");
  ASSERT_TRUE(commit.starts_with("error Error executing SQL statement")) << commit;

  // The engine rolled back: the provider's flag, the word and the event say so too.
  EXPECT_EQ(A.Ask("state"), "ok 0");
  EXPECT_EQ(Word(), 0U);
  EXPECT_EQ(Event.Wait(0), platform::TWaitResult::Signalled);

  // A new transaction really begins, and what it rolls back is gone.
  ASSERT_EQ(A.Ask("limit 1000000000"), "ok");
  ASSERT_EQ(A.Ask("begin"), "ok");
  EXPECT_EQ(Word(), a);
  ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('discarded', 0)").starts_with("ok"));
  EXPECT_EQ(A.Ask("rollback"), "ok");
  ASSERT_EQ(A.Ask("begin"), "ok");
  ASSERT_TRUE(A.Ask("exec INSERT INTO t VALUES ('kept', 0)").starts_with("ok"));
  EXPECT_EQ(A.Ask("commit"), "ok");

  TTestProvider check(File, false);
  EXPECT_EQ(check.Query("SELECT count(*) FROM big"), "0");
  EXPECT_EQ(Count("discarded"), "0") << "a row the caller rolled back survived";
  EXPECT_EQ(Count("kept"), "1");
  EXPECT_EQ(check.Query("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tamsora::sqlite
