// A writer process killed with SIGKILL inside its work, in the rollback journal and in
// write-ahead logging: what the file holds afterwards, and what a read-only opener is told about
// the journal the writer left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "common/interfaced_object.h"
#include "platform/child_process.h"
#include "sqlite/provider_fixture.h"
#include "support/test_support.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::ThrowsWithMessage;

// A raw 256-bit key, so that no process spends its time deriving a key from a passphrase.
constexpr const char* kKey = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";
// What journal_writer writes per transaction.
constexpr int kBatchRows = 20;
constexpr int kLedgerRows = 40;

const std::string kAdvice =
    "\rThe database has a journal left by a writer that ended inside its transaction, which a "
    "read-only connection cannot roll back: open the database once read/write to recover it.";

class CrashRecoveryTest : public tamsora::test::TempDirTest {
 protected:
  std::string File() const { return Temp.File("crash.db"); }
  std::string Journal() const { return File() + "-journal"; }

  platform::TChildProcess StartWriter(const char* mode) const {
    platform::TChildProcess child = platform::TChildProcess::Start(
        TAMSORA_JOURNAL_WRITER, {tamsora::test::kSqlCipherLibrary, File(), kKey, mode,
                                 WriterMode == TJournalMode::WAL ? "wal" : "delete"});
    EXPECT_TRUE(child.IsRunning()) << child.Error();
    return child;
  }

  // A provider with the key on the file, opened as asked.
  InterfacePtr<IDataProvider> Open(bool readonly) const {
    InterfacePtr<IDataProvider> provider = NewProvider();
    Object(provider).SetDataBaseFile(File());
    Object(provider).SetPassword(kKey);
    Object(provider).SetReadonly(readonly);
    provider->SetActive(true);
    return provider;
  }

  static std::int32_t Integer(IDataProvider& provider, const std::string& sql) {
    return provider.OpenSQL(sql)->GetField(0)->GetAsInteger();
  }

  // Opens the file read/write (which rolls back a journal left behind) and checks that it is
  // sound and holds transactions 1..m complete and nothing of any other, with at least
  // reported <= m <= reported + 1 (the writer may die between its commit and its report).
  // Returns m.
  std::int32_t CheckRecovered(std::int32_t reported) const {
    InterfacePtr<IDataProvider> provider = Open(false);
    EXPECT_EQ(provider->OpenSQL("pragma integrity_check")->GetField(0)->GetAsString(), "ok");
    EXPECT_EQ(provider->OpenSQL("pragma journal_mode")->GetField(0)->GetAsString(),
              WriterMode == TJournalMode::WAL ? "wal" : "delete");
    const std::int32_t last = Integer(*provider, "select coalesce(max(txn), 0) from batch");
    EXPECT_GE(last, reported) << "a transaction reported committed is missing";
    EXPECT_LE(last, reported + 1);
    EXPECT_EQ(Integer(*provider, "select count(*) from batch"), last * kBatchRows);
    EXPECT_EQ(Integer(*provider, "select count(distinct txn) from batch"), last);
    EXPECT_EQ(Integer(*provider,
                      "select count(*) from (select txn from batch group by txn "
                      "having count(*) <> " +
                          std::to_string(kBatchRows) + ")"),
              0)
        << "a transaction is visible in part";
    EXPECT_EQ(Integer(*provider, "select count(*) from ledger"), kLedgerRows);
    EXPECT_EQ(Integer(*provider, "select count(*) from ledger where v <> " + std::to_string(last)),
              0)
        << "the ledger shows another transaction than the batches";
    provider->SetActive(false);
    // Nothing is left that a read-only opener would have to roll back.
    EXPECT_EQ(Integer(*Open(true), "select count(*) from batch"), last * kBatchRows);
    return last;
  }

  // The journal mode of the writer.
  TJournalMode WriterMode = TJournalMode::Delete;
};

class CrashRecoveryInEachMode : public CrashRecoveryTest,
                                public testing::WithParamInterface<TJournalMode> {
 protected:
  void SetUp() override { WriterMode = GetParam(); }
};

TEST_P(CrashRecoveryInEachMode,
       AWriterKilledAtRandomPointsLosesNoReportedCommitAndLeavesNothingHalfDone) {
  constexpr int kKills = 30;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicroseconds(0, 30000);

  std::int32_t last = 0;
  int kills = 0;
  int hotJournals = 0;
  for (; kills < kKills && std::chrono::steady_clock::now() < deadline; ++kills) {
    platform::TChildProcess writer = StartWriter("commit");
    ASSERT_EQ(writer.ReadLine(20000), "ready " + std::to_string(last + 1));
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    writer.Kill();
    ASSERT_EQ(writer.Wait(), 128 + 9);
    std::int32_t reported = last;
    for (std::optional<std::string> line = writer.ReadLine(5000); line;
         line = writer.ReadLine(5000)) {
      ASSERT_TRUE(line->starts_with("committed ")) << *line;
      const std::int32_t number = std::stoi(line->substr(10));
      ASSERT_EQ(number, reported + 1);
      reported = number;
    }

    // In write-ahead logging a log left behind needs no writer: its committed frames count.
    if (WriterMode == TJournalMode::Delete && std::filesystem::exists(Journal())) {
      // A journal whose header was not written yet is no hot journal: the read then succeeds.
      InterfacePtr<IDataProvider> reader = Open(true);
      try {
        reader->OpenSQL("select count(*) from batch");
      } catch (const ESqliteException& error) {
        ++hotJournals;
        EXPECT_TRUE(std::string(error.what()).ends_with(kAdvice)) << error.what();
      }
    }
    if (WriterMode == TJournalMode::WAL) {
      // The log needs no writer to recover: a read-only opener already sees every reported
      // commit.
      EXPECT_GE(Integer(*Open(true), "select count(distinct txn) from batch"), reported);
    }
    last = CheckRecovered(reported);
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GE(kills, 10) << "too few kills within the time bound";
  EXPECT_GT(last, 0) << "the writer never committed";
  RecordProperty("kills", kills);
  RecordProperty("hot_journals", hotJournals);
  RecordProperty("transactions", last);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, CrashRecoveryInEachMode,
                         testing::Values(TJournalMode::Delete, TJournalMode::WAL),
                         [](const testing::TestParamInfo<TJournalMode>& info) {
                           return info.param == TJournalMode::WAL ? "WAL" : "Delete";
                         });

TEST_F(CrashRecoveryTest, AReadOnlyOpenerOfADeadWritersJournalIsToldToOpenReadWriteOnce) {
  {
    platform::TChildProcess writer = StartWriter("commit");
    ASSERT_EQ(writer.ReadLine(20000), "ready 1");
    ASSERT_EQ(writer.ReadLine(20000), "committed 1");
    writer.Kill();
    writer.Wait();
  }
  const std::int32_t committed = CheckRecovered(1);
  {
    platform::TChildProcess writer = StartWriter("hold");
    ASSERT_EQ(writer.ReadLine(20000), "ready " + std::to_string(committed + 1));
    ASSERT_EQ(writer.ReadLine(20000), "inside " + std::to_string(committed + 1));
    writer.Kill();
    ASSERT_EQ(writer.Wait(), 128 + 9);
  }
  ASSERT_TRUE(std::filesystem::exists(Journal()));
  const auto journalSize = std::filesystem::file_size(Journal());

  const std::string sql = "select count(*) from batch";
  const std::string original =
      "Error executing SQL.\rError [8]: Attempt to write a readonly database.\r\"" + sql +
      "\": attempt to write a readonly database";
  for (int attempt = 0; attempt < 2; ++attempt) {
    InterfacePtr<IDataProvider> reader = Open(true);
    EXPECT_TRUE(
        ThrowsWithMessage<ESqliteException>([&] { reader->OpenSQL(sql); }, original + kAdvice));
  }
  EXPECT_EQ(std::filesystem::file_size(Journal()), journalSize) << "a reader touched the journal";

  EXPECT_EQ(CheckRecovered(committed), committed);
  // Recovered: read-only works, and a write it refuses carries no advice.
  InterfacePtr<IDataProvider> reader = Open(true);
  EXPECT_EQ(Integer(*reader, sql), committed * kBatchRows);
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { reader->ExecSQL("delete from batch"); },
      "Error executing SQL statement.\rError [8]: Attempt to write a readonly database.\r\"delete "
      "from batch\": attempt to write a readonly database"));
}

}  // namespace
}  // namespace tamsora::sqlite::test
