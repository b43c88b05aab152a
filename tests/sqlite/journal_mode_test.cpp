// The JournalMode setting on real files through the real SQLCipher: the mode a file is kept in,
// what the engine writes into the write-ahead log, what a refused conversion reports, the
// Checkpoint operation, and coordinated readers beside a writer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "provider_fixture.h"
#include "support/test_support.h"
#include "sync_test_support.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::ThrowsWithMessage;
using tamsora::test::TokenText;
using tamsora::test::TTraceOn;

// A raw 256-bit key: no key derivation per connection.
constexpr const char* kKey = "x'5BD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D31'";
// A text that would show in the bytes of a file that holds it unencrypted.
constexpr const char* kMarker = "plain-marker-4f1c9e";

std::string FileBytes(const std::string& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class JournalModeTest : public ProviderTest {
 protected:
  std::string File() const { return Temp.File("test.db"); }
  std::string Wal() const { return File() + "-wal"; }

  // A second provider on the file, configured as given, opened.
  InterfacePtr<IDataProvider> Open(TJournalMode mode, bool readonly, const std::string& key,
                                   bool syncProcess = false) const {
    InterfacePtr<IDataProvider> provider = NewProvider();
    Object(provider).SetDataBaseFile(File());
    Object(provider).SetPassword(key);
    Object(provider).SetReadonly(readonly);
    Object(provider).SetSyncProcess(syncProcess);
    Object(provider).SetJournalMode(mode);
    provider->SetActive(true);
    return provider;
  }

  static std::string Text(IDataProvider& provider, const std::string& sql) {
    return provider.OpenSQL(sql)->GetField(0)->GetAsString();
  }
};

TEST_F(JournalModeTest, TheSettingDecidesTheModeTheFileIsKeptInAndDeleteRunsNothing) {
  struct TCase {
    TJournalMode Mode;
    const char* Reported;
    bool LogWhileOpen;
  };
  for (const TCase& c :
       {TCase{TJournalMode::Delete, "delete", false}, TCase{TJournalMode::WAL, "wal", true}}) {
    SCOPED_TRACE(c.Reported);
    std::filesystem::remove(File());
    P().SetJournalMode(c.Mode);
    Log->Clear();
    Provider->SetActive(true);
    EXPECT_EQ(P().InWriteAheadLog(), c.Mode == TJournalMode::WAL);
    Provider->ExecSQL("create table t (v text)");
    Provider->ExecSQL("insert into t values ('a')");
    EXPECT_EQ(Text(*Provider, "pragma journal_mode"), c.Reported);
    EXPECT_EQ(std::filesystem::exists(Wal()), c.LogWhileOpen);
    // The open itself runs no statement the sink would see, in either mode.
    EXPECT_EQ(Logged().front(), "Open");
    Provider->SetActive(false);
    EXPECT_FALSE(P().InWriteAheadLog());
    // The mode stays with the file: a provider left at Delete reads it in that mode.
    EXPECT_EQ(Text(*Open(TJournalMode::Delete, false, {}), "pragma journal_mode"), c.Reported);
  }
}

TEST_F(JournalModeTest, FramesOfAnEncryptedFileAreEncryptedInTheLogItself) {
  struct TCase {
    const char* Key;
    bool MarkerVisible;
  };
  for (const TCase& c : {TCase{"", true}, TCase{kKey, false}}) {
    SCOPED_TRACE(c.MarkerVisible ? "plain" : "encrypted");
    std::filesystem::remove(File());
    const InterfacePtr<IDataProvider> writer = Open(TJournalMode::WAL, false, c.Key);
    writer->ExecSQL("create table t (v text)");
    writer->ExecSQL(std::string("insert into t values ('") + kMarker + "')");
    // Open: nothing has been checkpointed, so the rows are in the log's frames only.
    const std::string log = FileBytes(Wal());
    ASSERT_GT(log.size(), 32u) << "no frames in the log";
    EXPECT_EQ(log.find(kMarker) != std::string::npos, c.MarkerVisible);
    EXPECT_EQ(FileBytes(File()).find(kMarker), std::string::npos) << "written past the log";
    // The database file's header tells an encrypted file from a plain one.
    EXPECT_EQ(FileBytes(File()).starts_with("SQLite format 3"), c.MarkerVisible);
    EXPECT_EQ(Text(*Open(TJournalMode::WAL, true, c.Key), "select v from t"), kMarker);
  }
}

TEST_F(JournalModeTest, AReadOnlyOpenOfAFileNotInTheLogReportsItAndWorksInItsOwnMode) {
  Open(TJournalMode::Delete, false, kKey)->ExecSQL("create table t (v text)");
  P().SetPassword(kKey);
  P().SetReadonly(true);
  P().SetJournalMode(TJournalMode::WAL);
  Provider->SetActive(true);
  EXPECT_FALSE(P().InWriteAheadLog());
  // The engine cannot write the new mode into a file it opened read-only.
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "Error 0 JournalMode WAL: the database \"" + File() +
                              "\" is not in write-ahead logging, so the provider works in the "
                              "journal mode the engine keeps: the engine refused it with error "
                              "[8]: Attempt to write a readonly database (attempt to write a "
                              "readonly database) | ",
                          "Open"}));
  EXPECT_EQ(Text(*Provider, "select count(*) from t"), "0");
  EXPECT_FALSE(std::filesystem::exists(Wal()));
}

TEST_F(JournalModeTest, APlantedLinkInPlaceOfTheLogOrItsIndexRefusesTheOpen) {
  for (const char* suffix : {"-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    const std::string target = Temp.File(std::string("target") + suffix);
    std::ofstream(target) << "keep";
    const std::string link = File() + suffix;
    std::filesystem::create_symlink(target, link);
    P().SetJournalMode(TJournalMode::WAL);
    EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
        [&] { Provider->SetActive(true); },
        "Failed to open database \"" + File() + "\" : \"" + link +
            "\" is a symbolic link, through which the engine would write the write-ahead log; "
            "remove it, and keep the database in a directory that only its users may write"));
    EXPECT_FALSE(Provider->GetActive());
    EXPECT_EQ(FileBytes(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::filesystem::remove(link);
  }
  Provider->SetActive(true);
  EXPECT_TRUE(P().InWriteAheadLog());
}

TEST_F(JournalModeTest, CheckpointCopiesTheLogAndTruncateEmptiesIt) {
  const InterfacePtr<IDataProvider> writer = Open(TJournalMode::WAL, false, kKey);
  TSQLiteDataProvider& object = Object(writer);
  writer->ExecSQL("create table t (v blob)");
  for (int row = 0; row < 20; ++row) writer->ExecSQL("insert into t values (randomblob(3000))");
  const auto logged = std::filesystem::file_size(Wal());
  ASSERT_GT(logged, 20u * 3000u);
  EXPECT_EQ(object.Checkpoint("passive"), 0);
  EXPECT_EQ(std::filesystem::file_size(Wal()), logged) << "a passive checkpoint keeps the log";
  EXPECT_EQ(object.Checkpoint(" Truncate "), 0);
  EXPECT_EQ(std::filesystem::file_size(Wal()), 0u);
  // The copied pages are the database's now, whole: a fresh reader without the log agrees.
  writer->SetActive(false);
  EXPECT_EQ(Text(*Open(TJournalMode::Delete, true, kKey), "select count(*) from t"), "20");
}

TEST_F(JournalModeTest, ACheckpointWaitsForTheReaderOfOlderFramesAndThenFinishes) {
  const InterfacePtr<IDataProvider> writer = Open(TJournalMode::WAL, false, kKey);
  writer->ExecSQL("create table t (v blob)");
  writer->ExecSQL("insert into t values (randomblob(3000))");
  // A read transaction on the log as it is now: the frames written after it stay in its way.
  const InterfacePtr<IDataProvider> reader = Open(TJournalMode::WAL, true, kKey);
  reader->BeginTransaction();
  EXPECT_EQ(Text(*reader, "select count(*) from t"), "1");
  writer->ExecSQL("insert into t values (randomblob(3000))");
  std::thread release([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reader->CommitTransaction();
  });
  const std::int32_t left = Object(writer).Checkpoint("TRUNCATE");
  release.join();
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(reader->InTransaction()) << "the checkpoint finished beside the reader";
  EXPECT_EQ(std::filesystem::file_size(Wal()), 0u);
}

TEST_F(JournalModeTest, TheEnginesAutomaticCheckpointsKeepTheLogBounded) {
  const InterfacePtr<IDataProvider> writer = Open(TJournalMode::WAL, false, kKey);
  writer->ExecSQL("create table t (v blob)");
  // About 3000 pages in commits of about 50: the engine checkpoints after the commit that takes
  // the log past 1000 pages, and the next writer starts the log from its beginning again.
  for (int row = 0; row < 60; ++row) writer->ExecSQL("insert into t values (randomblob(50000))");
  const std::int64_t pageSize = std::stoll(Text(*writer, "pragma page_size"));
  const auto bound = static_cast<std::uintmax_t>(1100 * (pageSize + 24));
  EXPECT_LT(std::filesystem::file_size(Wal()), bound);
  EXPECT_GT(std::filesystem::file_size(File()), 2u * bound) << "the pages never reached the file";
}

TEST_F(JournalModeTest, CheckpointRefusesAnUnknownModeAndIsNothingInTheRollbackJournal) {
  P().SetPassword(kKey);
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (v text)");
  EXPECT_EQ(P().Checkpoint("TRUNCATE"), 0);
  Log->Clear();
  const std::string message =
      "Unknown checkpoint mode \"everything\": PASSIVE, FULL, RESTART or "
      "TRUNCATE.";
  EXPECT_TRUE(
      ThrowsWithMessage<ESqliteException>([&] { (void)P().Checkpoint("everything"); }, message));
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Error 0 " + message + " | "}));
  Provider->SetActive(false);
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { (void)P().Checkpoint("FULL"); },
      "Error executing SQL.\rThe database is not open.\r\"PRAGMA wal_checkpoint(FULL)\""));
}

TEST_F(JournalModeTest, CheckpointIsAPublishedMethodOfTheProvider) {
  P().SetJournalMode(TJournalMode::WAL);
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (v text)");
  SetEnumProp(P(), "JournalMode", "wal");
  EXPECT_EQ(GetPropValue(P(), "JournalMode").AsString(), "WAL");
  EXPECT_EQ(InvokeMethod(P(), "Checkpoint", {Variant(std::string("TRUNCATE"))}).AsInteger(), 0);
  EXPECT_EQ(std::filesystem::file_size(Wal()), 0u);
}

TEST_F(JournalModeTest, InTheLogACoordinatedReaderReadsBesideTheWriterWithoutWaiting) {
  TTraceOn trace{Temp.Path().string(), "journal"};
  const InterfacePtr<IDataProvider> writer = Open(TJournalMode::WAL, false, kKey, true);
  const InterfacePtr<IDataProvider> reader = Open(TJournalMode::WAL, false, kKey, true);
  writer->ExecSQL("create table t (v text)");
  writer->ExecSQL("insert into t values ('committed')");
  writer->BeginTransaction();
  writer->ExecSQL("insert into t values ('pending')");
  const std::size_t from = trace.Messages().size();
  // In the rollback journal this read would wait for the writer's commit (up to its bound);
  // here it runs at once and sees the last committed state.
  EXPECT_EQ(Text(*reader, "select group_concat(v) from t"), "committed");
  const std::vector<std::string> messages = trace.Messages();
  EXPECT_EQ(
      std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(from),
                               messages.end()),
      (std::vector<std::string>{"TransactionDB: " + TokenText(Object(writer).ConnectionToken()) +
                                "; SQLiteDB: " + TokenText(Object(reader).ConnectionToken())}));
  writer->CommitTransaction();
  EXPECT_EQ(Text(*reader, "select group_concat(v) from t"), "committed,pending");
}

}  // namespace
}  // namespace tamsora::sqlite::test
