// The provider's maintenance operations on real files through the real SQLCipher library:
// the integrity check, the online backup beside a writer in another process, and the key
// change, also killed with SIGKILL at points spread over its run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "provider_fixture.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::ThrowsWithPrefix;

// The two texts must differ: the tests tell the keys apart by which one opens a file, and they
// search the log for the text of the second key.
const std::string kFirstKey = "first key";
const std::string kSecondKey = "second key";
// Rows of kRowBytes each in the files the tests fill: a few megabytes, so that a backup takes
// many steps and a key change takes long enough to be killed at several points.
constexpr int kRows = 4000;
constexpr int kRowBytes = 1000;
// What maintenance_peer's writer inserts per transaction.
constexpr int kBatchRows = 10;
// The limit passed to each ReadLine on a peer. A missing answer is turned into a text that no
// expectation matches, so a peer that hangs or dies fails the test instead of blocking it.
constexpr std::uint32_t kPeerAnswerMs = 30000;

// Opens a provider of its own on the file, apart from the fixture's. The settings are made before
// SetActive, which opens the file with them. In a call such as Fill(*OpenOn(file, key)) the
// temporary pointer lives until Fill has returned, so the connection stays there for the whole of
// it.
InterfacePtr<IDataProvider> OpenOn(const std::string& file, const std::string& key,
                                   bool readonly = false, std::int32_t cipherPageSize = 0) {
  InterfacePtr<IDataProvider> provider = NewProvider();
  Object(provider).SetDataBaseFile(file);
  Object(provider).SetPassword(key);
  Object(provider).SetReadonly(readonly);
  Object(provider).SetCipherPageSize(cipherPageSize);
  provider->SetActive(true);
  return provider;
}

// Reads the first field of the first row as a 32-bit number, so a query must return a row and its
// value must fit; the largest one asked for here is the sum of ids in ExpectFilled.
std::int32_t Integer(IDataProvider& provider, const std::string& sql) {
  return provider.OpenSQL(sql)->GetField(0)->GetAsInteger();
}

// Whether the file opens read/write with key (and cipherPageSize) and its schema reads.
bool ReadsWith(const std::string& file, const std::string& key, std::int32_t cipherPageSize = 0) {
  // Opening alone does not prove the key: the engine finds out when it reads the first page, which
  // the query on sqlite_master forces. The connection is read/write so that it can also roll back
  // a journal left by a killed process. An exception of another type is not taken for a wrong key
  // and fails the test.
  try {
    Integer(*OpenOn(file, key, false, cipherPageSize), "select count(*) from sqlite_master");
    return true;
  } catch (const ESqliteException&) {
    return false;
  }
}

// Fills table t of the open provider with kRows numbered rows.
void Fill(IDataProvider& provider) {
  // The file must not have a table t yet, or this statement fails.
  provider.ExecSQL("create table t (id integer primary key, data blob)");
  // The recursive query counts from 1 while i < 4000, so the ids are 1 to 4000 without a gap. It
  // is one statement, so outside a transaction the rows are committed together.
  provider.ExecSQL("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                   std::to_string(kRows) + ") insert into t select i, randomblob(" +
                   std::to_string(kRowBytes) + ") from n");
}

// The file is sound and holds the kRows rows of Fill.
void ExpectFilled(const std::string& file, const std::string& key,
                  std::int32_t cipherPageSize = 0) {
  const InterfacePtr<IDataProvider> provider = OpenOn(file, key, false, cipherPageSize);
  // The expected answer is one line "ok"; findings would come as other lines in its place.
  EXPECT_EQ(Object(provider).IntegrityCheck(), std::vector<std::string>{"ok"});
  EXPECT_EQ(Integer(*provider, "select count(*) from t"), kRows);
  // Count and sum together pin down the ids: for 4000 rows the sum is 4000 * 4001 / 2 = 8002000. A
  // row exchanged for one with a foreign id would keep the count but change the sum.
  EXPECT_EQ(Integer(*provider, "select sum(id) from t"), kRows * (kRows + 1) / 2);
  EXPECT_EQ(Integer(*provider,
                    "select count(*) from t where length(data) <> " + std::to_string(kRowBytes)),
            0);
}

// Starts maintenance_peer and returns once it has the file open. The keys go to its input in the
// order in which it reads them: the database key first, then for rekey the new one. The checks in
// here are EXPECTs because a function that returns a value cannot use ASSERT, so a failed start is
// recorded and the caller goes on with the peer it gets.
platform::TChildProcess StartPeer(const std::string& file, const char* mode,
                                  const std::vector<std::string>& keys,
                                  bool writeAheadLog = false) {
  std::vector<std::string> arguments{tamsora::test::kSqlCipherLibrary, file, mode};
  if (writeAheadLog) arguments.emplace_back("wal");
  platform::TChildProcess peer =
      platform::TChildProcess::Start(TAMSORA_MAINTENANCE_PEER, arguments);
  EXPECT_TRUE(peer.IsRunning()) << peer.Error();
  for (const std::string& key : keys) peer.WriteLine(key);
  EXPECT_EQ(peer.ReadLine(kPeerAnswerMs).value_or("<no answer>"), "ready");
  return peer;
}

class MaintenanceTest : public ProviderTest {
 protected:
  // The tests take this to be the database of the fixture's Provider: they fill it through
  // Provider and reopen it under this path, so the two must name the same file.
  std::string File() const { return Temp.File("test.db"); }
};

TEST_F(MaintenanceTest, IntegrityCheckFindsASoundFileOkWithOrWithoutAKey) {
  for (const std::string& key : {std::string(), kFirstKey}) {
    SCOPED_TRACE("key \"" + key + "\"");
    // The key's length keeps the two files apart: sound0.db for no key, sound9.db for "first key".
    const std::string file = Temp.File("sound" + std::to_string(key.size()) + ".db");
    Fill(*OpenOn(file, key));
    // The check runs on a second connection, after the one that filled the file is gone, so it
    // reads what was stored and not pages still cached by the writer.
    EXPECT_EQ(Object(OpenOn(file, key)).IntegrityCheck(), std::vector<std::string>{"ok"});
  }
}

TEST_F(MaintenanceTest, IntegrityCheckReportsTheDamageOfAFile) {
  // Each damage is written over a sound copy at offset (a page number counts pages of the
  // file's page size). A damage the check can walk past gives findings; one that stops it
  // raises the engine's "malformed" error.
  const struct {
    const char* Name;
    std::int64_t Page;
    std::int64_t Offset;  // within the page
    std::string Bytes;    // "" for a whole page of garbage
  } cases[] = {
      {"a freelist count of pages that are not free", 0, 36, std::string("\0\0\0\x05", 4)},
      {"a page of garbage inside the table's tree", 40, 0, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string file = Temp.File(std::string(test.Name) + ".db");
    std::int64_t pageSize = 0;
    {
      // The inner block closes this connection before the file is damaged. An open one could
      // answer from its cache or write its own pages over the damage.
      const InterfacePtr<IDataProvider> provider = OpenOn(file, "");
      Fill(*provider);
      // The index gives the check a second structure to compare with the table's rows.
      provider->ExecSQL("create index t_data on t (data)");
      pageSize = Integer(*provider, "pragma page_size");
    }
    {
      // Opening for both input and output keeps the existing contents; output alone would truncate
      // the file, and nothing but the damage would be left.
      std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
      // Pages count from 0 here: page 0 with offset 36 is byte 36 of the file, and page 40 with
      // pages of 4096 bytes starts at byte 163840. The page must lie within the file, which the
      // 4000 rows of about 1000 bytes make sure of.
      bytes.seekp(static_cast<std::streamoff>(pageSize * test.Page + test.Offset));
      const std::string damage =
          test.Bytes.empty() ? std::string(static_cast<std::size_t>(pageSize), '\x5a') : test.Bytes;
      bytes.write(damage.data(), static_cast<std::streamsize>(damage.size()));
    }
    // This open is outside the try block, so the damage must be of a kind that still lets the file
    // open. The error accepted below is one raised by the check itself.
    const InterfacePtr<IDataProvider> provider = OpenOn(file, "");
    try {
      const std::vector<std::string> findings = Object(provider).IntegrityCheck();
      // It has to stop the test here, because front() on an empty vector is undefined.
      ASSERT_FALSE(findings.empty());
      EXPECT_NE(findings.front(), "ok");
      EXPECT_LE(findings.size(), 100u) << "the report is bounded";
    } catch (const ESqliteException& error) {
      EXPECT_NE(std::string(error.what()).find("malformed"), std::string::npos) << error.what();
    }
  }
}

TEST_F(MaintenanceTest, TheOperationsRefuseAClosedProviderAndAnOpenTransaction) {
  // The label is more than a trace text: the messages expected below begin with it, so it must
  // match the operation's name.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"IntegrityCheck", [&] { (void)P().IntegrityCheck(); }},
      {"Backup", [&] { P().Backup(Temp.File("copy.db")); }},
      {"ChangeKey", [&] { P().ChangeKey(kSecondKey); }},
  };
  P().SetPassword(kFirstKey);
  for (const auto& [label, operation] : operations) {
    SCOPED_TRACE(label);
    // From the second round on this closes the connection that the round before left open, so that
    // each operation meets a closed provider first and then an open transaction.
    Provider->SetActive(false);
    EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
        operation, std::string(label) + ": the database is not open"));
    Provider->SetActive(true);
    Provider->BeginTransaction();
    EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(operation,
                                                   std::string(label) + ": a transaction is open"));
    // Ends the transaction before the next round closes the provider.
    Provider->RollbackTransaction();
  }
  // Backup was refused twice and must not have created its target either time. The old key must
  // still open the database after two refused key changes.
  EXPECT_FALSE(std::filesystem::exists(Temp.File("copy.db")));
  EXPECT_TRUE(ReadsWith(File(), kFirstKey));
}

// A writer in another process numbers its transactions, and the number stored in the table last is
// read before and after each backup. The number found in the copy must lie between the two, and
// the rows of batch must agree with it, which shows that the copy is of one committed state.
TEST_F(MaintenanceTest, ABackupWhileAnotherProcessWritesIsASoundCopyOfOneMoment) {
  struct TCase {
    const char* Name;
    std::optional<std::string> CopyKey;  // nullopt: the source's
    std::string OpensWith;
    std::string DoesNotOpenWith;
  };
  const TCase cases[] = {
      {"the source's key", std::nullopt, kFirstKey, kSecondKey},
      {"a key of its own", kSecondKey, kSecondKey, kFirstKey},
  };
  P().SetPassword(kFirstKey);
  // Beside the writer this provider's own statements take turns with it.
  P().SetSyncProcess(true);
  Provider->SetActive(true);
  // Filled before the writer starts, so table t is complete and no longer changes in any state the
  // backup may catch.
  Fill(*Provider);
  platform::TChildProcess writer = StartPeer(File(), "write", {kFirstKey});
  // Waits for the first commit, so that the backups below run beside a writer that is already at
  // work.
  ASSERT_TRUE(writer.ReadLine(kPeerAnswerMs).value_or("").starts_with("committed "));
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string copy = Temp.File(std::string("copy ") + test.Name + ".db");
    { std::ofstream(copy) << "an earlier copy that the backup replaces"; }
    // The lower bound for the copy's number: this transaction was committed before the backup
    // began.
    const std::int32_t before = Integer(*Provider, "select n from last");
    if (test.CopyKey) {
      P().Backup(copy, *test.CopyKey);
    } else {
      P().Backup(copy);
    }
    // The writer went on while the copy was made.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The upper bound for the copy's number. The writer pauses 5 ms after a commit, so the wait
    // before this leaves it time for at least one more, and a number that did not grow means that
    // it was held up for good.
    const std::int32_t after = Integer(*Provider, "select n from last");
    EXPECT_GT(after, before) << "the writer was stopped";
    EXPECT_FALSE(ReadsWith(copy, test.DoesNotOpenWith));
    const InterfacePtr<IDataProvider> reader = OpenOn(copy, test.OpensWith, true);
    EXPECT_EQ(Object(reader).IntegrityCheck(), std::vector<std::string>{"ok"});
    EXPECT_EQ(Integer(*reader, "select count(*) from t"), kRows);
    const std::int32_t copied = Integer(*reader, "select n from last");
    EXPECT_GE(copied, before);
    EXPECT_LE(copied, after);
    // Each transaction adds ten rows to batch and sets the number in last, so a copy that holds
    // number 7 must have exactly 70 rows and 7 as its highest transaction. Pages mixed from two
    // moments would break this relation.
    EXPECT_EQ(Integer(*reader, "select count(*) from batch"), copied * kBatchRows)
        << "the copy holds a transaction in part, or one of another moment";
    EXPECT_EQ(Integer(*reader, "select coalesce(max(txn), 0) from batch"), copied);
  }
  writer.Kill();
  // The process must have ended before the directory is listed, so that no file comes or goes
  // during the listing.
  writer.Wait();
  // Only the databases, their journals and the copies: no unique name was left behind.
  for (const auto& entry : std::filesystem::directory_iterator(Temp.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("test.db") || (name.starts_with("copy ") && name.ends_with(".db")))
        << name;
  }
}

TEST_F(MaintenanceTest, ABackupIsRefusedOntoTheDatabaseItselfAFolderOrAsACopyOfAnotherKind) {
  const std::string encrypted = Temp.File("encrypted.db");
  Fill(*OpenOn(encrypted, kFirstKey));
  Fill(*OpenOn(File(), ""));
  std::filesystem::create_directory(Temp.File("folder"));
  // A copy may have a key different from the source's, but it cannot turn a plain database into an
  // encrypted one or the reverse. The last two cases try both directions.
  const std::string otherKind = "a copy of another kind than the database";
  const struct {
    std::string Source;
    std::string SourceKey;
    std::string Target;
    std::string CopyKey;
    std::string Reason;
  } cases[] = {
      {File(), "", File(), "", "the target is the database itself"},
      {File(), "", Temp.File("folder"), "", "open: "},
      {File(), "", Temp.File("encrypted copy.db"), kFirstKey, otherKind},
      {encrypted, kFirstKey, Temp.File("plain copy.db"), "", otherKind},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Target);
    const InterfacePtr<IDataProvider> source = OpenOn(test.Source, test.SourceKey);
    try {
      // The copy's key is passed even when it is empty, which asks for a plain copy. That differs
      // from the call without a key, which takes the source's.
      Object(source).Backup(test.Target, test.CopyKey);
      ADD_FAILURE() << "the backup ran";
    } catch (const ESqliteException& error) {
      // Compared as a prefix because what follows "open: " is left to the layer that failed to
      // open the folder.
      EXPECT_TRUE(std::string(error.what())
                      .starts_with("Backup to \"" + test.Target + "\" failed: " + test.Reason))
          << error.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Temp.File("encrypted copy.db")));
  EXPECT_FALSE(std::filesystem::exists(Temp.File("plain copy.db")));
  // Both sources are checked at the end, so a refused backup that had already written into one of
  // them would show, above all the one aimed at the database itself.
  ExpectFilled(File(), "");
  ExpectFilled(encrypted, kFirstKey);
}

TEST_F(MaintenanceTest, ChangeKeyReencryptsInPlaceAndOldKeyConnectionsFailClearly) {
  P().SetPassword(kFirstKey);
  Provider->SetActive(true);
  Fill(*Provider);
  // This connection reads before the change, so it holds the old key and has been working with the
  // file when the pages are encrypted anew under it.
  const InterfacePtr<IDataProvider> other = OpenOn(File(), kFirstKey);
  EXPECT_EQ(Integer(*other, "select count(*) from t"), kRows);
  platform::TChildProcess reader = StartPeer(File(), "read", {kFirstKey});
  // The peer answers "ready" once the file is open; the count makes sure that it has also read
  // from it with the old key before the change.
  reader.WriteLine("count");
  EXPECT_EQ(reader.ReadLine(kPeerAnswerMs).value_or("<no answer>"),
            "rows " + std::to_string(kRows));
  // Through the interface a host asks the provider for.
  Provider.Query<IDatabaseMaintenance>()->ChangeKey(kSecondKey);
  // The provider must take over the new key as its password, or closing and opening it again would
  // fail.
  EXPECT_EQ(P().GetPassword(), kSecondKey);
  EXPECT_EQ(Integer(*Provider, "select count(*) from t"), kRows) << "the connection goes on";
  try {
    Integer(*other, "select count(*) from t");
    ADD_FAILURE() << "a connection with the old key read the file";
  } catch (const ESqliteException& error) {
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
  }
  // The process that still has the file open with the old key is told the same.
  reader.WriteLine("count");
  const std::string answer = reader.ReadLine(kPeerAnswerMs).value_or("<no answer>");
  EXPECT_TRUE(answer.starts_with("error ")) << answer;
  EXPECT_NE(answer.find("not a database"), std::string::npos) << answer;
  // The end of its input ends the peer's loop, so that Wait returns.
  reader.CloseInput();
  reader.Wait();
  Provider->SetActive(false);
  EXPECT_FALSE(ReadsWith(File(), kFirstKey));
  ExpectFilled(File(), kSecondKey);
  for (const std::string& line : Logged()) {
    EXPECT_EQ(line.find(kSecondKey), std::string::npos) << "a key was logged: " << line;
  }
}

// Covers the changes that cannot be done in place: between plain and encrypted, and in write-ahead
// logging. The database is written to a new file that takes the old one's place, so the test
// checks three things: the provider goes on with the new file, connections to the old one are
// refused, and the new one has kept contents, settings and journal mode.
TEST_F(MaintenanceTest, ChangeKeyThroughANewCopyEncryptsDecryptsAndChangesKeysInTheLog) {
  const struct {
    const char* Name;
    std::string Key;
    std::string NewKey;
    bool WriteAheadLog;
    // What the engine tells a connection to the replaced file.
    const char* Refusal;
    // CipherPageSize of the provider (0: not set), which the copy must be written with.
    std::int32_t PageSize = 0;
  } cases[] = {
      {"encrypting a plain file", "", kSecondKey, false, "unsupported file format"},
      {"decrypting", kFirstKey, "", false, "not a database"},
      {"another key in the log", kFirstKey, kSecondKey, true, "not a database"},
      {"another key in the log with a page size", kFirstKey, kSecondKey, true, "not a database",
       4096},
      {"encrypting in the log", "", kSecondKey, true, "unsupported file format"},
      {"decrypting in the log", kFirstKey, "", true, "not a database"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string file = Temp.File(std::string(test.Name) + ".db");
    InterfacePtr<IDataProvider> provider = NewProvider();
    Object(provider).SetDataBaseFile(file);
    Object(provider).SetPassword(test.Key);
    Object(provider).SetCipherPageSize(test.PageSize);
    if (test.WriteAheadLog) Object(provider).SetJournalMode(TJournalMode::WAL);
    provider->SetActive(true);
    Fill(*provider);
    // A value kept in the file's header, not in a table. A copy that carried over the rows alone
    // would lose it.
    provider->ExecSQL("pragma user_version = 42");
    // Opened before the change; in the log it has not read yet (a connection that has read
    // keeps the file shared there, which refuses the change: see below).
    const InterfacePtr<IDataProvider> other = OpenOn(file, test.Key, false, test.PageSize);
    // Left empty in the log, where a second process that has read the file would make the key
    // change fail.
    std::optional<platform::TChildProcess> reader;
    if (!test.WriteAheadLog) {
      EXPECT_EQ(Integer(*other, "select count(*) from t"), kRows);
      reader = StartPeer(file, "read", {test.Key});
      reader->WriteLine("count");
      EXPECT_EQ(reader->ReadLine(kPeerAnswerMs).value_or("<no answer>"),
                "rows " + std::to_string(kRows));
    }
    provider.Query<IDatabaseMaintenance>()->ChangeKey(test.NewKey);
    EXPECT_EQ(Object(provider).GetPassword(), test.NewKey);
    EXPECT_EQ(Integer(*provider, "select count(*) from t"), kRows) << "the provider goes on";
    // The provider must come back in the journal mode it had, although its connection now belongs
    // to another file.
    EXPECT_EQ(Object(provider).InWriteAheadLog(), test.WriteAheadLog);
    try {
      Integer(*other, "select count(*) from t");
      ADD_FAILURE() << "a connection to the replaced file read it";
    } catch (const ESqliteException& error) {
      // The text depends on what the old file was: a connection without a key is told "unsupported
      // file format", one with a key "not a database".
      EXPECT_NE(std::string(error.what()).find(test.Refusal), std::string::npos) << error.what();
    }
    if (reader) {
      reader->WriteLine("count");
      const std::string answer = reader->ReadLine(kPeerAnswerMs).value_or("<no answer>");
      EXPECT_TRUE(answer.starts_with("error ")) << answer;
      EXPECT_NE(answer.find(test.Refusal), std::string::npos) << answer;
      reader->CloseInput();
      reader->Wait();
    }
    // Closed before the file and its neighbours are examined, since in write-ahead logging an open
    // connection has the log and its index beside the database.
    provider->SetActive(false);
    EXPECT_FALSE(ReadsWith(file, test.Key, test.PageSize));
    ExpectFilled(file, test.NewKey, test.PageSize);
    EXPECT_EQ(Integer(*OpenOn(file, test.NewKey, false, test.PageSize), "pragma user_version"), 42);
    if (test.PageSize != 0) {
      // A file written with the configured page size must not open without that setting. If it
      // does, the change dropped the setting while it wrote the copy.
      EXPECT_FALSE(ReadsWith(file, test.NewKey)) << "the copy has the engine's default page size";
    }
    // The file is of the new kind on disk, in the journal mode it had, and nothing is left
    // beside it.
    std::ifstream bytes(file, std::ios::binary);
    std::string header(16, '\0');
    bytes.read(header.data(), 16);
    // The length is given because the 16 bytes of a plain file's header end in a zero byte, where
    // a string made from the literal alone would stop. An encrypted file does not begin with this
    // text.
    EXPECT_EQ(header == std::string("SQLite format 3\0", 16), test.NewKey.empty());
    if (test.NewKey.empty()) {
      // Byte 18 of a plain SQLite header holds the write version: 1 for the rollback journal, 2
      // for write-ahead logging. Under encryption the byte cannot be read this way, hence the
      // condition.
      bytes.seekg(18);
      EXPECT_EQ(bytes.get(), test.WriteAheadLog ? 2 : 1) << "the header's journal version";
    }
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(Temp.Path())) {
      const std::string name = entry.path().filename().string();
      // The prefix includes ".db" because one case name is the beginning of another; without it
      // "another key in the log" would also match the file of the case with a page size. Names
      // such as "-wal" or "-journal" behind ".db" are still caught.
      if (name.starts_with(std::string(test.Name) + ".db")) beside.push_back(name);
    }
    EXPECT_EQ(beside, std::vector<std::string>{std::string(test.Name) + ".db"});
  }
  for (const std::string& line : Logged()) {
    EXPECT_EQ(line.find(kSecondKey), std::string::npos) << "a key was logged: " << line;
  }
}

TEST_F(MaintenanceTest, AWriterInAnotherProcessLosesNoCommitToAKeyChangeThroughACopy) {
  // Only the provider that changes the key differs between the two rounds. The writer works with
  // SyncProcess in both, so the second round has just one side coordinated.
  for (const bool syncProcess : {true, false}) {
    SCOPED_TRACE(syncProcess ? "coordinated" : "uncoordinated");
    const std::string file = Temp.File(syncProcess ? "coordinated.db" : "uncoordinated.db");
    InterfacePtr<IDataProvider> provider = NewProvider();
    Object(provider).SetDataBaseFile(file);
    Object(provider).SetSyncProcess(syncProcess);
    provider->SetActive(true);
    Fill(*provider);
    // A plain file, encrypted while the writer commits one transaction after another.
    platform::TChildProcess writer = StartPeer(file, "write", {""});
    std::int32_t reported = 0;
    // Keeps the number of the latest commit line and says whether the line was one: "committed 17"
    // sets reported to 17, while an error or a missing answer leaves it as it was.
    const auto committed = [&reported](const std::string& line) {
      if (!line.starts_with("committed ")) return false;
      reported = std::stoi(line.substr(std::string("committed ").size()));
      return true;
    };
    // Five commits first, so that the key change starts while the writer is in full run.
    for (int commit = 0; commit < 5; ++commit) {
      ASSERT_TRUE(committed(writer.ReadLine(kPeerAnswerMs).value_or("<no answer>")));
    }
    // The writer's lines are not read during the change. They wait in its output, and the loop
    // below takes them in order up to the error that ends it.
    Object(provider).ChangeKey(kSecondKey);
    // The writer goes on until the replaced file refuses it.
    std::string last;
    do {
      last = writer.ReadLine(kPeerAnswerMs).value_or("<no answer>");
    } while (committed(last));
    EXPECT_TRUE(last.starts_with("error ")) << last;
    writer.Wait();
    // Equality checks both directions: a smaller number means that a reported commit stayed behind
    // in the replaced file, a larger one that a transaction was kept whose commit the writer did
    // not report.
    EXPECT_EQ(Integer(*provider, "select n from last"), reported)
        << "a commit the writer reported is not in the new file";
    // With 17 as the last number there must be 170 rows, so no transaction in between is missing
    // or partly there.
    EXPECT_EQ(Integer(*provider, "select count(*) from batch"), reported * kBatchRows);
    EXPECT_EQ(Object(provider).IntegrityCheck(), std::vector<std::string>{"ok"});
  }
}

TEST_F(MaintenanceTest, ChangeKeyRefusesWhatCannotBeChangedAndChangesNothing) {
  const struct {
    const char* Name;
    std::string Key;
    std::string NewKey;
    bool Readonly;
    bool CipherPageSize;
    // Puts the file into write-ahead logging and has another process read it before the change.
    bool ReaderInTheLog;
    const char* Reason;
  } cases[] = {
      {"no key either way", "", "", false, false, false,
       "the database has no key, and the new key is empty as well"},
      {"a read-only provider", kFirstKey, kSecondKey, true, false, false,
       "the provider is read-only"},
      {"decrypting with cipher settings", kFirstKey, "", false, true, false,
       "CipherPageSize is set, and the cipher settings apply to an encrypted database only"},
      {"another process reads in the log", kFirstKey, kSecondKey, false, false, true,
       "other connections have the database open; in write-ahead logging the key is changed "
       "only while no other connection has the file open"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string file = Temp.File(std::string(test.Name) + ".db");
    {
      const InterfacePtr<IDataProvider> writer = OpenOn(file, test.Key);
      Fill(*writer);
      if (test.ReaderInTheLog) writer->OpenSQL("pragma journal_mode = wal");
    }
    std::optional<platform::TChildProcess> reader;
    if (test.ReaderInTheLog) {
      reader = StartPeer(file, "read", {test.Key});
      // The count matters, not just the open: a connection that has read in the log keeps the file
      // shared, and that is what the change must notice.
      reader->WriteLine("count");
      EXPECT_EQ(reader->ReadLine(kPeerAnswerMs).value_or("<no answer>"),
                "rows " + std::to_string(kRows));
    }
    InterfacePtr<IDataProvider> provider = NewProvider();
    Object(provider).SetDataBaseFile(file);
    Object(provider).SetPassword(test.Key);
    Object(provider).SetReadonly(test.Readonly);
    // The file was made without this setting, yet the provider must still read it, so the value
    // has to equal the page size the engine gave it. With another one the count below would fail
    // before it could show that nothing changed.
    if (test.CipherPageSize) Object(provider).SetCipherPageSize(1024);
    provider->SetActive(true);
    EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
        [&] { Object(provider).ChangeKey(test.NewKey); },
        std::string("ChangeKey failed, the key is unchanged: ") + test.Reason));
    // After a refusal the password, the provider's connection and the other process must all go on
    // as before, so the old key has to be kept until a change has succeeded.
    EXPECT_EQ(Object(provider).GetPassword(), test.Key);
    EXPECT_EQ(Integer(*provider, "select count(*) from t"), kRows);
    if (reader) {
      reader->WriteLine("count");
      EXPECT_EQ(reader->ReadLine(kPeerAnswerMs).value_or("<no answer>"),
                "rows " + std::to_string(kRows));
      reader->CloseInput();
      reader->Wait();
    }
  }
}

// The way a key change goes: the engine's rekey in place, or a new copy renamed over the file
// (encrypting and decrypting in turn, or in write-ahead logging).
struct TKeyChangeWay {
  // Also becomes the end of the test's name, so it must be unique among the ways and made of
  // letters and digits.
  const char* Name;
  // The file is created under this key. The two keys change places after each completed change, so
  // a way with one empty key alternates between encrypting and decrypting.
  std::string FirstKey;
  std::string SecondKey;
  bool WriteAheadLog;
};

// GoogleTest finds this function by the argument's type and prints the way's name with it instead
// of the bytes of the structure.
void PrintTo(const TKeyChangeWay& way, std::ostream* out) { *out << way.Name; }

// MaintenanceTest is already a test fixture, so the parameter comes in through WithParamInterface
// and not through TestWithParam, which would bring a second Test base.
class KeyChangeKilled : public MaintenanceTest,
                        public ::testing::WithParamInterface<TKeyChangeWay> {};

// One undisturbed key change is timed first. Then twelve more are started and killed after growing
// delays, and after each kill exactly one of the two keys must open the file, with all rows
// intact.
TEST_P(KeyChangeKilled, AKeyChangeKilledAtAnyPointLeavesTheFileUnderTheOldKeyOrTheNew) {
  const TKeyChangeWay& way = GetParam();
  Fill(*OpenOn(File(), way.FirstKey));
  // One rotation to the end gives the span over which the kills are spread.
  const auto started = std::chrono::steady_clock::now();
  {
    platform::TChildProcess peer =
        StartPeer(File(), "rekey", {way.FirstKey, way.SecondKey}, way.WriteAheadLog);
    peer.WriteLine("go");
    ASSERT_EQ(peer.ReadLine(kPeerAnswerMs).value_or("<no answer>"), "changed");
    peer.Wait();
  }
  // The span also contains the start of the process and the opening of the file, while the delays
  // below count from "go". It is therefore longer than the change itself, and the later kills can
  // fall after its end.
  const auto span = std::chrono::steady_clock::now() - started;
  constexpr int kKills = 12;
  // The timed run went through to the end, so the file is under the second key now and the first
  // kill interrupts a change back.
  std::string key = way.SecondKey;
  std::string other = way.FirstKey;
  int changed = 0;
  int insideTheRotation = 0;  // kills that left the rotation's journal or copy behind
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // The number of directory entries, taken before the peer opens the file so that what it leaves
    // behind shows as an increase.
    const auto before = std::distance(std::filesystem::directory_iterator(Temp.Path()),
                                      std::filesystem::directory_iterator());
    platform::TChildProcess peer = StartPeer(File(), "rekey", {key, other}, way.WriteAheadLog);
    peer.WriteLine("go");
    // With a span of 240 ms the kills come 0, 20, 40 and so on up to 220 ms after "go".
    std::this_thread::sleep_for(span * kill / kKills);
    peer.Kill();
    peer.Wait();
    // Must come before the ReadsWith calls: opening the file rolls a leftover journal back and
    // removes it, and the kill would no longer be counted.
    if (std::filesystem::exists(File() + "-journal") ||
        std::distance(std::filesystem::directory_iterator(Temp.Path()),
                      std::filesystem::directory_iterator()) > before) {
      ++insideTheRotation;
    }
    // The new key first: it meets whatever journal the kill left, which only the old key reads.
    const bool underNewKey = ReadsWith(File(), other);
    const bool underOldKey = ReadsWith(File(), key);
    // Exactly one key may work. If neither does, the file is lost, and the test stops because the
    // next round would have no key to start with.
    ASSERT_NE(underNewKey, underOldKey) << "new key " << underNewKey << ", old key " << underOldKey;
    if (underNewKey) {
      ++changed;
      // The next round must start from the key the file really has, so the roles change only when
      // the killed change had taken effect.
      std::swap(key, other);
    }
    ExpectFilled(File(), key);
  }
  // Recorded and not checked, since how many kills fall before, inside or after the change depends
  // on the speed of the machine.
  RecordProperty("KillsAfterTheChange", changed);
  RecordProperty("KillsBeforeTheChange", kKills - changed);
  RecordProperty("KillsInsideTheRotation", insideTheRotation);
}

// The second way starts from a plain file: the timed run encrypts it, so the first killed change
// decrypts. The last argument takes the test names from the Name field.
INSTANTIATE_TEST_SUITE_P(Ways, KeyChangeKilled,
                         ::testing::Values(TKeyChangeWay{"InPlace", kFirstKey, kSecondKey, false},
                                           TKeyChangeWay{"EncryptingAndDecrypting", "", kFirstKey,
                                                         false},
                                           TKeyChangeWay{"InTheLog", kFirstKey, kSecondKey, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tamsora::sqlite::test
