// Coordination of providers inside one process: they meet on the same named objects as
// providers of different processes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_shared_memory.h"
#include "provider_fixture.h"
#include "sqlite/sync_coordinator.h"
#include "support/test_support.h"
#include "sync_test_support.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {
namespace {

using tamsora::test::TokenText;
using tamsora::test::TTestProvider;
using tamsora::test::TTraceOn;
using Lines = std::vector<std::string>;

class SyncProviders : public tamsora::test::TempDirTest {
 protected:
  // An existing, empty database file in the test's directory.
  std::string Database(const std::string& name) {
    const std::string file = Temp.File(name);
    std::ofstream{file};
    return file;
  }
  static std::filesystem::path ObjectFile(const std::string& name) {
    return platform::SharedMemoryObjectPath(name);
  }
  // Polls the trace until it holds line after the first `from` messages (at most 10 s).
  bool TraceShows(const std::string& line, std::size_t from) {
    for (int round = 0; round < 1000; ++round) {
      const Lines messages = Trace.Messages();
      for (std::size_t index = from; index < messages.size(); ++index) {
        if (messages[index] == line) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  Lines TraceFrom(std::size_t from) {
    const Lines messages = Trace.Messages();
    return Lines(messages.begin() + static_cast<std::ptrdiff_t>(std::min(from, messages.size())),
                 messages.end());
  }

  // The owner begins a transaction and writes; the waiter's statement, in a thread of its own,
  // must wait until the owner commits. Returns the trace lines written meanwhile.
  Lines WaitThroughCommit(TTestProvider& owner, TTestProvider& waiter) {
    const std::size_t from = Trace.Messages().size();
    owner->BeginTransaction();
    owner->ExecSQL("INSERT INTO t VALUES ('owner')");
    std::thread statement([&] { waiter->ExecSQL("INSERT INTO t SELECT 'waiter' FROM t"); });
    const bool waited = TraceShows("WaitForSingleObject begin", from);
    owner->CommitTransaction();
    statement.join();
    EXPECT_TRUE(waited) << "the waiter did not wait for the owner's transaction";
    return TraceFrom(from);
  }

  TTraceOn Trace{Temp.Path().string(), "providers"};
};

TEST_F(SyncProviders, TwoProvidersOfOneProcessShareTheObjectsOfTheirFile) {
  const std::string file = Database("shared.db");
  TTestProvider setup(file, false);
  setup->ExecSQL("CREATE TABLE t (who TEXT)");
  TTestProvider first(file, true);
  TTestProvider second(file, true);
  ASSERT_NE(first.Object->ConnectionToken(), second.Object->ConnectionToken());
  auto event = platform::TNamedEvent::CreateOrOpen(SyncBaseName(file));
  event.Reset();  // the set-up's statements above signalled nothing, but be sure

  const Lines lines = WaitThroughCommit(first, second);
  const std::string own = TokenText(first.Object->ConnectionToken());
  const std::string ownLine = "TransactionDB: " + own + "; SQLiteDB: " + own;
  ASSERT_GE(lines.size(), 4U);
  // BEGIN and the owner's statement inside its transaction wait for nobody; the commit's own
  // line may come before or after the waiter's end line.
  EXPECT_EQ(
      Lines(lines.begin(), lines.begin() + 4),
      (Lines{ownLine, ownLine,
             "TransactionDB: " + own + "; SQLiteDB: " + TokenText(second.Object->ConnectionToken()),
             "WaitForSingleObject begin"}));
  EXPECT_NE(std::find(lines.begin() + 4, lines.end(), "WaitForSingleObject end"), lines.end());
  EXPECT_EQ(setup.Query("SELECT count(*) FROM t WHERE who = 'waiter'"), "1")
      << "the waiter's statement ran after the commit and saw the owner's row";
}

TEST_F(SyncProviders, NamesDifferingInLetterCaseOrBackslashAndDashShareObjects) {
  const struct {
    std::string First;
    std::string Second;
  } pairs[] = {{"Case.db", "cASE.DB"}, {"a\\b.db", "a-b.db"}};
  for (const auto& pair : pairs) {
    const std::string firstFile = Database(pair.First);
    const std::string secondFile = Database(pair.Second);
    for (const std::string& file : {firstFile, secondFile}) {
      TTestProvider(file, false)->ExecSQL("CREATE TABLE t (who TEXT)");
    }
    TTestProvider owner(firstFile, true);
    TTestProvider other(secondFile, true);
    const Lines lines = WaitThroughCommit(owner, other);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "TransactionDB: " + TokenText(owner.Object->ConnectionToken()) +
                            "; SQLiteDB: " + TokenText(other.Object->ConnectionToken())),
              lines.end())
        << pair.First << " / " << pair.Second;
  }
}

TEST_F(SyncProviders, AfterAReopenOnAnotherFileOnlyTheNewFilesObjectsAreHeld) {
  const std::string first = Database("first.db");
  const std::string second = Database("second.db");
  TTestProvider moving(first, true);
  EXPECT_TRUE(std::filesystem::exists(ObjectFile(SyncBaseName(first) + "_Map")));
  moving.Object->SetDataBaseFile(second);  // reopens at once
  ASSERT_TRUE(moving->GetActive());
  EXPECT_FALSE(std::filesystem::exists(ObjectFile(SyncBaseName(first))))
      << "the first file's event outlived its last holder";
  EXPECT_FALSE(std::filesystem::exists(ObjectFile(SyncBaseName(first) + "_Map")));

  // A transaction on the first file is no concern of the moved provider any more.
  TTestProvider stayed(first, true);
  stayed->BeginTransaction();
  const std::size_t from = Trace.Messages().size();
  moving->ExecSQL("CREATE TABLE u (x)");
  const std::string own = TokenText(moving.Object->ConnectionToken());
  EXPECT_EQ(TraceFrom(from), (Lines{"TransactionDB: " + own + "; SQLiteDB: " + own}));
  stayed->RollbackTransaction();
}

TEST_F(SyncProviders, WithoutSyncProcessNothingIsCreatedNothingTracedAndBusyFailsAtOnce) {
  const std::string file = Database("plain.db");
  TTestProvider holder(file, false);
  TTestProvider other(file, false);
  holder->ExecSQL("CREATE TABLE t (who TEXT)");
  holder->ExecSQL("BEGIN IMMEDIATE");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(tamsora::test::ThrowsWithMessage<ESqliteException>(
      [&] { other->ExecSQL("INSERT INTO t VALUES ('other')"); },
      "Could not move step, SQLite is Busy."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  holder->ExecSQL("ROLLBACK");
  EXPECT_FALSE(std::filesystem::exists(ObjectFile(SyncBaseName(file))));
  EXPECT_FALSE(std::filesystem::exists(ObjectFile(SyncBaseName(file) + "_Map")));
  EXPECT_TRUE(Trace.Messages().empty());
}

TEST_F(SyncProviders, AnObjectOthersMayWriteIsNotUsedAndTheLogSinkIsTold) {
  const std::string file = Database("planted.db");
  const std::string base = SyncBaseName(file);
  const struct {
    const char* Name;
    std::string ObjectName;
    std::size_t Size;
  } planted[] = {{"the event", base, 4}, {"the word", base + "_Map", kSyncWordObjectSize}};
  for (const auto& entry : planted) {
    SCOPED_TRACE(entry.Name);
    // Planted by "another user": here this user's object, made writable by everybody.
    platform::TNamedSharedMemory object =
        platform::TNamedSharedMemory::CreateOrOpen(entry.ObjectName, entry.Size);
    ASSERT_TRUE(object.IsOpen()) << object.Error();
    std::filesystem::permissions(object.ObjectName(), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_write |
                                                          std::filesystem::perms::others_read |
                                                          std::filesystem::perms::others_write);

    InterfacePtr<IDataProvider> provider = sqlite::test::NewProvider();
    auto* log = common::NewObject<sqlite::test::TRecordingLog>();
    sqlite::test::Object(provider).SetLog(InterfacePtr<IDBLog>(static_cast<IDBLog*>(log)));
    sqlite::test::Object(provider).SetDataBaseFile(file);
    sqlite::test::Object(provider).SetSyncProcess(true);
    provider->SetActive(true);
    const Lines lines = log->Lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(
        lines[0].starts_with("Error 0 SyncProcess: the cross-process objects of the "
                             "database \"" +
                             file +
                             "\" cannot all be used, so the provider works "
                             "without them, uncoordinated with the other "
                             "connections on the file:\r"))
        << lines[0];
    EXPECT_NE(lines[0].find(object.ObjectName()), std::string::npos) << "names the object";
    EXPECT_EQ(lines[1], "Open");

    // The provider works, and writes nothing into the object it refused.
    provider->BeginTransaction();
    provider->ExecSQL("CREATE TABLE IF NOT EXISTS t (x INTEGER)");
    provider->CommitTransaction();
    const auto* bytes = static_cast<const unsigned char*>(object.Data());
    EXPECT_TRUE(std::all_of(bytes, bytes + entry.Size, [](unsigned char b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace tamsora::sqlite
