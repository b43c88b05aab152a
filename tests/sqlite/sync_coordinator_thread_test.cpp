#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/named_event.h"
#include "platform/named_shared_memory.h"
#include "platform/process_info.h"
#include "sqlite/sqlite_result_text.h"
#include "sqlite/sync_coordinator.h"
#include "support/test_support.h"
#include "sync_test_support.h"

namespace tamsora::sqlite {
namespace {

using platform::TNamedEvent;
using platform::TWaitResult;
using test::TTraceOn;
using test::UniqueSyncName;
using Lines = std::vector<std::string>;

TEST(SyncBaseName, LowersAsciiLettersAndTurnsBackslashesIntoDashes) {
  const struct {
    std::string Name;
    std::string Expected;
  } cases[] = {
      {"C:\\Data\\App.db", "c:-data-app.db"},
      {"/Home/User/App.DB", "/home/user/app.db"},
      {"C:\\a-b.db", "c:-a-b.db"},
      {"C:\\a\\b.db", "c:-a-b.db"},
      {"\xC3\x84rger \xC3\xA4.db", "\xC3\x84rger \xC3\xA4.db"},  // only A to Z change
      {"", ""},
  };
  for (const auto& entry : cases) EXPECT_EQ(SyncBaseName(entry.Name), entry.Expected) << entry.Name;
}

// A token of another connection of this (running) process.
std::uint32_t LiveToken(std::uint32_t slot) { return (platform::CurrentProcessId() << 10) | slot; }

// A token of a process that has ended and been collected.
std::uint32_t EndedToken() {
  platform::TChildProcess child = platform::TChildProcess::Start("/bin/true", {});
  const auto pid = static_cast<std::uint32_t>(child.ProcessId());
  child.Wait();
  return pid << 10;
}

// Checks ready every millisecond until it holds or bound has passed; the bound keeps a test that
// waits for another thread finite on a loaded machine.
template <class Ready>
void PollUntil(const Ready& ready, std::chrono::steady_clock::time_point bound) {
  while (!ready() && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class SyncCoordinator : public test::TempDirTest {
 protected:
  // The event a coordinator opened for Name, opened once more, as another process would.
  TNamedEvent SameEvent() { return TNamedEvent::CreateOrOpen(SyncBaseName(Name)); }

  const std::string Name = UniqueSyncName("Coordinator.DB");
  TTraceOn Trace{Temp.Path().string(), "coordinator"};
};

TEST_F(SyncCoordinator, ProvidersOnNamesThatDifferInCaseOrSeparatorShareTheWord) {
  TSyncCoordinator first;
  TSyncCoordinator second;
  ASSERT_EQ(first.Open(Name + "\\Sub"), "");
  ASSERT_EQ(second.Open(SyncBaseName(Name) + "-sub"), "");
  ASSERT_TRUE(first.HasEvent() && first.HasView());
  ASSERT_TRUE(second.HasEvent() && second.HasView());

  EXPECT_EQ(second.TransactionOwner(22), 22U) << "an empty word names the asking connection";
  first.PublishOwner(11);
  EXPECT_EQ(second.TransactionOwner(22), 11U);
  second.ReleaseOwner(22);
  EXPECT_EQ(second.TransactionOwner(22), 11U) << "only the recorded owner gives the word back";
  first.ReleaseOwner(11);
  EXPECT_EQ(second.TransactionOwner(22), 22U);
}

TEST_F(SyncCoordinator, ReleaseOwnerClearsTheWordThenSetsTheEvent) {
  TSyncCoordinator coordinator;
  ASSERT_EQ(coordinator.Open(Name), "");
  auto event = SameEvent();
  coordinator.PublishOwner(5);
  coordinator.ReleaseOwner(5);
  EXPECT_EQ(coordinator.TransactionOwner(9), 9U);
  EXPECT_EQ(event.Wait(0), TWaitResult::Signalled);

  // Without the event the word is still cleared.
  coordinator.PublishOwner(5);
  coordinator.CloseEvent();
  EXPECT_FALSE(coordinator.HasEvent());
  EXPECT_TRUE(coordinator.HasView());
  event.Reset();
  coordinator.ReleaseOwner(5);
  EXPECT_EQ(coordinator.TransactionOwner(9), 9U);
  EXPECT_EQ(event.Wait(0), TWaitResult::Timeout);
}

TEST_F(SyncCoordinator, WaitsOnlyOutsideItsTransactionAndOnlyUntilTheOwnerEndsItsOwn) {
  TSyncCoordinator mine;
  TSyncCoordinator theirs;
  ASSERT_EQ(mine.Open(Name), "");
  ASSERT_EQ(theirs.Open(Name), "");
  const std::uint32_t own = LiveToken(7);
  const std::uint32_t other = LiveToken(8);
  const std::string ownText = test::TokenText(own);
  const std::string otherText = test::TokenText(other);

  mine.WaitForForeignTransaction(own, true);  // nothing recorded
  theirs.PublishOwner(own);
  mine.WaitForForeignTransaction(own, true);  // its own transaction
  theirs.PublishOwner(other);
  const auto start = std::chrono::steady_clock::now();
  mine.WaitForForeignTransaction(own, false);  // inside its own transaction: never waits
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  // Outside: waits until the owner ends its transaction, however many signals come meanwhile.
  std::thread owner([&] {
    for (int pulse = 0; pulse < 5; ++pulse) {
      SameEvent().Set();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    theirs.ReleaseOwner(other);
  });
  mine.WaitForForeignTransaction(own, true);
  const auto waited = std::chrono::steady_clock::now() - start;
  owner.join();
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::seconds(3));

  EXPECT_EQ(Trace.Messages(), (Lines{"TransactionDB: " + ownText + "; SQLiteDB: " + ownText,
                                     "TransactionDB: " + ownText + "; SQLiteDB: " + ownText,
                                     "TransactionDB: " + otherText + "; SQLiteDB: " + ownText,
                                     "TransactionDB: " + otherText + "; SQLiteDB: " + ownText,
                                     "WaitForSingleObject begin", "WaitForSingleObject end"}));
}

TEST_F(SyncCoordinator, ATokenWhoseProcessEndedIsClearedInsteadOfWaitedFor) {
  TSyncCoordinator mine;
  TSyncCoordinator theirs;
  ASSERT_EQ(mine.Open(Name), "");
  ASSERT_EQ(theirs.Open(Name), "");
  auto event = SameEvent();
  const std::uint32_t own = LiveToken(3);

  const std::uint32_t ended = EndedToken();
  theirs.PublishOwner(ended);
  const auto start = std::chrono::steady_clock::now();
  mine.WaitForForeignTransaction(own, true);
  EXPECT_EQ(mine.TransactionOwner(own), own) << "the ended owner's token was cleared";
  EXPECT_EQ(event.Wait(0), TWaitResult::Signalled) << "the others were woken";

  theirs.PublishOwner(EndedToken());
  EXPECT_TRUE(mine.ClaimOwner(own));
  EXPECT_EQ(theirs.TransactionOwner(0), own);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  const Lines messages = Trace.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "WaitForSingleObject begin"), 0);
}

TEST_F(SyncCoordinator, AWaitForTheRecordedTransactionEndsWhenItsOwnerEndsItAndClaimsAgain) {
  // A writer running transactions back to back claims the word again at once: the word holds
  // the same token again before a woken waiter looks, yet the transaction it waited for is over.
  TSyncCoordinator writer;
  TSyncCoordinator statement;
  ASSERT_EQ(writer.Open(Name), "");
  ASSERT_EQ(statement.Open(Name), "");
  const std::uint32_t a = LiveToken(1);
  const std::uint32_t own = LiveToken(2);
  const struct {
    const char* Name;
    // The trace lines written before the wait sleeps.
    std::size_t LinesBefore;
    void (*Wait)(TSyncCoordinator&, std::uint32_t);
  } waits[] = {
      {"before a statement", 2,
       [](TSyncCoordinator& c, std::uint32_t token) { c.WaitForForeignTransaction(token, true); }},
      {"in a busy retry", 1, [](TSyncCoordinator& c, std::uint32_t token) {
         int calls = 0;
         EXPECT_EQ(c.RetryWhileBusy(
                       5, [&calls] { return ++calls == 1 ? 0 : 5; }, "SQLiteStep", token),
                   0);
       }}};
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.Name);
    ASSERT_TRUE(writer.ClaimOwner(a));
    const std::size_t from = Trace.Messages().size();
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] {
      wait.Wait(statement, own);
      done.store(true);
    });
    // Once the waiter sleeps (bounded, for a loaded machine), the writer ends its transaction
    // and begins the next one.
    PollUntil([&] { return Trace.Messages().size() >= from + wait.LinesBefore; },
              start + std::chrono::seconds(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writer.ReleaseOwner(a);
    ASSERT_TRUE(writer.ClaimOwner(a));
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
        << "the wait lasted until its bound";
    writer.ReleaseOwner(a);
  }
}

TEST_F(SyncCoordinator, AClaimWaitsForTheOwnersEndAndTheReleaserLetsAWaiterGoFirst) {
  TSyncCoordinator first;
  TSyncCoordinator second;
  ASSERT_EQ(first.Open(Name), "");
  ASSERT_EQ(second.Open(Name), "");
  const std::uint32_t a = LiveToken(1);
  const std::uint32_t b = LiveToken(2);
  ASSERT_TRUE(first.ClaimOwner(a));

  std::mutex guard;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    const std::scoped_lock lock(guard);
    order.push_back(std::move(what));
  };
  std::thread other([&] {
    EXPECT_TRUE(second.ClaimOwner(b));
    note("b claimed");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    note("b releases");
    second.ReleaseOwner(b);
  });
  // b is waiting once the word's object records one claimer (bounded, for a loaded machine);
  // a has had its turn by then.
  PollUntil([&] { return first.RecordedClaimers() != 0; },
            std::chrono::steady_clock::now() + std::chrono::seconds(5));
  std::this_thread::sleep_for(kSyncTurnTime + std::chrono::milliseconds(5));
  EXPECT_EQ(second.TransactionOwner(b), a);
  note("a releases");
  first.ReleaseOwner(a);
  // At once again: without the hand-over the releaser, already running, would win every time.
  EXPECT_TRUE(first.ClaimOwner(a));
  note("a claimed");
  other.join();
  first.ReleaseOwner(a);
  EXPECT_EQ(order, (Lines{"a releases", "b claimed", "b releases", "a claimed"}));
}

TEST_F(SyncCoordinator, RetriesBusyAndLockedAnswersAfterWaitsAtMostFiveTimes) {
  TSyncCoordinator coordinator;
  ASSERT_EQ(coordinator.Open(Name), "");
  auto other = SameEvent();

  // Each retried call stands for a peer that finishes a statement and sets the event; the reset
  // must come before the call, or the next wait would sleep the full bound.
  std::vector<int> answers{6, 0};
  std::size_t calls = 0;
  other.Set();
  const int settled = coordinator.RetryWhileBusy(
      5,
      [&] {
        other.Set();
        return answers[calls++];
      },
      "SqlitePrepare_v2", 1);
  EXPECT_EQ(settled, 0);
  EXPECT_EQ(calls, 2U);
  EXPECT_EQ(other.Wait(0), TWaitResult::Signalled) << "the event was reset after the call";
  EXPECT_EQ(Trace.Messages(),
            (Lines{SQLiteResultText(5), "SqlitePrepare_v2 -> WaitForSingleObject end",
                   SQLiteResultText(6), "SqlitePrepare_v2 -> WaitForSingleObject end"}));

  calls = 0;
  const int stillBusy = coordinator.RetryWhileBusy(
      5,
      [&] {
        ++calls;
        other.Set();
        return 5;
      },
      "SQLiteStep", 1);
  EXPECT_EQ(stillBusy, 5);
  EXPECT_EQ(calls, 5U);

  // Anything but busy or locked is returned as it is, without a call.
  calls = 0;
  EXPECT_EQ(coordinator.RetryWhileBusy(
                1, [&] { return ++calls, 0; }, "SQLiteStep", 1),
            1);
  EXPECT_EQ(calls, 0U);
}

TEST_F(SyncCoordinator, ABusyRoundWaitsForTheRecordedTransactionsEndNotForAnyoneElsesSignal) {
  TSyncCoordinator mine;
  TSyncCoordinator theirs;
  ASSERT_EQ(mine.Open(Name), "");
  ASSERT_EQ(theirs.Open(Name), "");
  const std::uint32_t own = LiveToken(4);
  const std::uint32_t other = LiveToken(5);
  theirs.PublishOwner(other);

  // Other waiters set and reset the event all the time; the round must neither end early on
  // their signals nor miss the owner's end because somebody reset the event.
  std::atomic<bool> released{false};
  std::thread noise([&] {
    auto event = SameEvent();
    for (int pulse = 0; pulse < 10; ++pulse) {
      event.Set();
      event.Reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    released.store(true);
    theirs.ReleaseOwner(other);
    event.Reset();
  });
  int calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const int settled = mine.RetryWhileBusy(
      5,
      [&] {
        ++calls;
        return released.load() ? 0 : 5;
      },
      "SQLiteStep", own);
  noise.join();
  EXPECT_EQ(settled, 0);
  EXPECT_EQ(calls, 1) << "one round, ended by the owner's release";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(SyncCoordinator, WithoutTheEventNothingWaitsRetriesOrWrites) {
  TSyncCoordinator never;  // SyncProcess off: never opened
  never.WaitForForeignTransaction(3, true);
  never.Signal();
  never.PublishOwner(3);
  EXPECT_FALSE(never.ClaimOwner(3));
  int calls = 0;
  EXPECT_EQ(never.RetryWhileBusy(
                5, [&] { return ++calls, 0; }, "SQLiteStep", 3),
            5);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(never.TransactionOwner(3), 3U);

  TSyncCoordinator temporary;  // a private temporary database has no name to share
  ASSERT_EQ(temporary.Open(""), "");
  EXPECT_FALSE(temporary.HasEvent());
  EXPECT_FALSE(temporary.HasView());
  EXPECT_TRUE(Trace.Messages().empty());
}

TEST_F(SyncCoordinator, ReopeningOnAnotherFileLetsGoOfTheFirstFilesObjects) {
  const std::string otherName = UniqueSyncName("other.db");
  TSyncCoordinator coordinator;
  TSyncCoordinator onFirst;
  ASSERT_EQ(coordinator.Open(Name), "");
  ASSERT_EQ(coordinator.Open(otherName), "");
  ASSERT_EQ(onFirst.Open(Name), "");
  onFirst.PublishOwner(41);
  EXPECT_EQ(coordinator.TransactionOwner(1), 1U) << "still reads the first file's word";
  coordinator.PublishOwner(1);
  EXPECT_EQ(onFirst.TransactionOwner(40), 41U);

  // The first file's objects had one holder left; once it goes they are fresh.
  onFirst.Release();
  ASSERT_EQ(onFirst.Open(Name), "");
  EXPECT_EQ(onFirst.TransactionOwner(40), 40U);
  EXPECT_EQ(SameEvent().Wait(0), TWaitResult::Timeout);
}

}  // namespace
}  // namespace tamsora::sqlite
