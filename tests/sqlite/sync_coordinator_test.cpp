#include "sqlite/sync_coordinator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/named_event.h"
#include "sqlite/sqlite_result_text.h"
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
  first.Open(Name + "\\Sub");
  second.Open(SyncBaseName(Name) + "-sub");
  ASSERT_TRUE(first.HasEvent() && first.HasView());
  ASSERT_TRUE(second.HasEvent() && second.HasView());

  EXPECT_EQ(second.TransactionOwner(22), 22U) << "an empty word names the asking connection";
  first.PublishOwner(11);
  EXPECT_EQ(second.TransactionOwner(22), 11U);
  second.ReleaseOwner();
  EXPECT_EQ(first.TransactionOwner(11), 11U);
}

TEST_F(SyncCoordinator, ReleaseOwnerClearsTheWordThenSetsTheEvent) {
  TSyncCoordinator coordinator;
  coordinator.Open(Name);
  auto event = SameEvent();
  coordinator.PublishOwner(5);
  coordinator.ReleaseOwner();
  EXPECT_EQ(coordinator.TransactionOwner(9), 9U);
  EXPECT_EQ(event.Wait(0), TWaitResult::Signalled);

  // Without the event the word is still cleared.
  coordinator.PublishOwner(5);
  coordinator.CloseEvent();
  EXPECT_FALSE(coordinator.HasEvent());
  EXPECT_TRUE(coordinator.HasView());
  event.Reset();
  coordinator.ReleaseOwner();
  EXPECT_EQ(coordinator.TransactionOwner(9), 9U);
  EXPECT_EQ(event.Wait(0), TWaitResult::Timeout);
}

TEST_F(SyncCoordinator, WaitsOnlyForAnotherConnectionsTransaction) {
  TSyncCoordinator mine;
  TSyncCoordinator theirs;
  mine.Open(Name);
  theirs.Open(Name);
  auto event = SameEvent();

  mine.WaitForForeignTransaction(7);  // nothing recorded
  theirs.PublishOwner(7);
  mine.WaitForForeignTransaction(7);  // its own transaction
  theirs.PublishOwner(0x80000001U);
  event.Set();  // the other side has already finished: the wait returns at once
  mine.WaitForForeignTransaction(7);
  EXPECT_EQ(event.Wait(0), TWaitResult::Timeout) << "the waiter resets the event";

  EXPECT_EQ(Trace.Messages(),
            (Lines{"TransactionDB: 7; SQLiteDB: 7", "TransactionDB: 7; SQLiteDB: 7",
                   "TransactionDB: -2147483647; SQLiteDB: 7", "WaitForSingleObject begin",
                   "WaitForSingleObject end"}));
}

TEST_F(SyncCoordinator, RetriesBusyAndLockedAnswersAfterWaitsAtMostFiveTimes) {
  TSyncCoordinator coordinator;
  coordinator.Open(Name);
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
      "SqlitePrepare_v2");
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
      "SQLiteStep");
  EXPECT_EQ(stillBusy, 5);
  EXPECT_EQ(calls, 5U);

  // Anything but busy or locked is returned as it is, without a call.
  calls = 0;
  EXPECT_EQ(coordinator.RetryWhileBusy(
                1, [&] { return ++calls, 0; }, "SQLiteStep"),
            1);
  EXPECT_EQ(calls, 0U);
}

TEST_F(SyncCoordinator, WithoutTheEventNothingWaitsRetriesOrWrites) {
  TSyncCoordinator never;  // SyncProcess off: never opened
  never.WaitForForeignTransaction(3);
  never.Signal();
  never.PublishOwner(3);
  int calls = 0;
  EXPECT_EQ(never.RetryWhileBusy(
                5, [&] { return ++calls, 0; }, "SQLiteStep"),
            5);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(never.TransactionOwner(3), 3U);

  TSyncCoordinator temporary;  // a private temporary database has no name to share
  temporary.Open("");
  EXPECT_FALSE(temporary.HasEvent());
  EXPECT_FALSE(temporary.HasView());
  EXPECT_TRUE(Trace.Messages().empty());
}

TEST_F(SyncCoordinator, ReopeningOnAnotherFileLetsGoOfTheFirstFilesObjects) {
  const std::string otherName = UniqueSyncName("other.db");
  TSyncCoordinator coordinator;
  TSyncCoordinator onFirst;
  coordinator.Open(Name);
  coordinator.Open(otherName);
  onFirst.Open(Name);
  onFirst.PublishOwner(41);
  EXPECT_EQ(coordinator.TransactionOwner(1), 1U) << "still reads the first file's word";
  coordinator.PublishOwner(1);
  EXPECT_EQ(onFirst.TransactionOwner(40), 41U);

  // The first file's objects had one holder left; once it goes they are fresh.
  onFirst.Release();
  onFirst.Open(Name);
  EXPECT_EQ(onFirst.TransactionOwner(40), 40U);
  EXPECT_EQ(SameEvent().Wait(0), TWaitResult::Timeout);
}

}  // namespace
}  // namespace tamsora::sqlite
