/*
 * Drives one SQLite provider through its life as a connection: opening and closing, keys,
 * read-only mode, library loading, transactions, and a change of file, key or library while it is
 * open. The fixture hands over a closed provider whose log sink turns calls into text, and many
 * tests compare those lines with an exact list, so the order of events is checked as well as the
 * outcome. Setters act at once on an open provider, except that a new file waits while a
 * transaction is running. Database files in the temporary directory carry state from one opening
 * to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/named_event.h"
#include "platform/named_shared_memory.h"
#include "sqlite/provider_fixture.h"
#include "sqlite/sync_coordinator.h"
#include "support/test_support.h"
#include "tamsora/object.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using Lines = std::vector<std::string>;
using tamsora::test::ThrowsWithMessage;
using tamsora::test::ThrowsWithPrefix;

// The buffer is made at full length and then cut to the number of bytes really read, so a short
// file gives a shorter string and a file that cannot be opened gives an empty one, not a run of
// zero bytes.
std::string FileStart(const std::string& file, std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The table name goes into the SQL unquoted, so it must be a plain identifier. A missing table
// makes OpenSQL throw, which some tests use to show that a different file is now open.
std::int32_t CountRows(IDataProvider& provider, const std::string& table) {
  return provider.OpenSQL("select count(*) from " + table)->GetField(0)->GetAsInteger();
}

// Opens provider and begins a transaction holding a row of c that breaks a deferred foreign
// key, so that its COMMIT fails and a ROLLBACK succeeds.
void OpenWithATransactionWhoseCommitFails(IDataProvider& provider) {
  provider.SetActive(true);
  provider.ExecSQL("create table p (id integer primary key)");
  // A deferred constraint is checked at COMMIT. An immediate one would already refuse the insert,
  // and the commit would then have nothing to fail on.
  provider.ExecSQL("create table c (p integer references p(id) deferrable initially deferred)");
  // This setting belongs to the connection, and SQLite ignores it inside a transaction, so it has
  // to come before BeginTransaction.
  provider.ExecSQL("pragma foreign_keys = on");
  provider.BeginTransaction();
  // Table p is empty, so 5 refers to no row. The insert itself passes, and the transaction stays
  // open with the violation pending when the helper returns.
  provider.ExecSQL("insert into c values (5)");
}

// The second call of each pair must change nothing, which shows as one Open and one Close in the
// log. The connection token is nonzero exactly between the two, so it also serves as a sign of an
// open handle.
TEST_F(ProviderTest, OpensAndClosesOnceEachAndLogsBoth) {
  Provider->SetActive(true);
  Provider->SetActive(true);
  EXPECT_TRUE(Provider->GetActive());
  EXPECT_EQ(P().ConnectionToken() != 0, true);
  Provider->SetActive(false);
  Provider->SetActive(false);
  EXPECT_FALSE(Provider->GetActive());
  EXPECT_EQ(P().ConnectionToken(), 0U);
  EXPECT_EQ(Logged(), (Lines{"Open", "Close"}));
  // Compares addresses: the log must be given the provider object itself as sender, for the Open
  // as well as for the Close.
  for (TObject* sender : Log->Senders()) EXPECT_EQ(sender, &P());
}

// Writes a file under one key, reads it back after a reopen with the same key, then tries a wrong
// key and no key. SQLite reads the file lazily, so a bad key surfaces at the first statement and
// not at the open.
TEST_F(ProviderTest, KeyEncryptsTheFileAndAWrongOrMissingKeyFailsAtTheFirstStatement) {
  const std::string file = Temp.File("secret.db");
  P().SetDataBaseFile(file);
  P().SetPassword("s3cret key");
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x integer)");
  Provider->ExecSQL("insert into t values (42)");
  Provider->SetActive(false);
  ASSERT_GT(std::filesystem::file_size(file), 0U);
  // An empty file would differ from the header too, so the size check has to come first for this
  // comparison to mean anything.
  EXPECT_NE(FileStart(file, 15), "SQLite format 3");

  Provider->SetActive(true);
  EXPECT_EQ(Provider->OpenSQL("select x from t")->GetField(0)->GetAsInteger(), 42);

  // The message has three parts separated by carriage returns: the failed operation, the result
  // code with its fixed text, and the quoted statement with the engine's own message.
  const std::string expected =
      "Error executing SQL.\rError [26]: File opened that is not a database file.\r\"select x "
      "from t\": file is encrypted or is not a database";
  // The first key differs from the right one only in the case of one letter; the empty one opens
  // the file without a key. Both must end in the same message.
  for (const char* key : {"S3cret key", ""}) {
    P().SetPassword(key);  // reopens at once
    EXPECT_TRUE(Provider->GetActive()) << "the open itself does not check the key";
    EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->OpenSQL("select x from t"); },
                                                    expected))
        << key;
  }
  // The key must not leak into the log through any kind of line, the error reports of the loop
  // above included.
  for (const std::string& line : Logged()) EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

// The counterpart of the encryption test: without a key the header is readable. A table has to be
// created first, because SQLite writes nothing to a new file until something is stored.
TEST_F(ProviderTest, PlainFileStartsWithTheFormatHeader) {
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Provider->SetActive(false);
  EXPECT_EQ(FileStart(Temp.File("test.db"), 15), "SQLite format 3");
}

// The first half opens a file that does not exist, the second an existing one. Reading must still
// work there while a write is refused.
TEST_F(ProviderTest, ReadonlyRefusesAMissingFileWithCode14AndRefusesWrites) {
  P().SetDataBaseFile(Temp.File("missing.db"));
  P().SetReadonly(true);
  const std::string expected = "Failed to open database \"" + Temp.File("missing.db") +
                               "\" : 14-unable to open database file";
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->SetActive(true); }, expected));
  EXPECT_FALSE(Provider->GetActive());
  // A normal open would create the file, so its absence shows that the read-only flag reached the
  // engine's open call.
  EXPECT_FALSE(std::filesystem::exists(Temp.File("missing.db")));
  // A failed open is logged with code 0 and no SQL text. The engine's code 14 appears only inside
  // the message, and the line ends in the bare separator.
  EXPECT_EQ(Logged(), (Lines{"Error 0 " + expected + " | "}));

  // The flag must be off while the file is created, since a read-only open can only find a file,
  // not make one.
  P().SetReadonly(false);
  P().SetDataBaseFile(Temp.File("test.db"));
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Provider->SetActive(false);
  P().SetReadonly(true);
  Provider->SetActive(true);
  // Only the start is compared; the quoted statement and the engine's own message follow it.
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] { Provider->ExecSQL("insert into t values (1)"); },
      "Error executing SQL statement.\rError [8]: Attempt to write a readonly database.\r"));
  EXPECT_EQ(CountRows(*Provider, "t"), 0);
}

// The known first line, then the reason a user can act on: here, that the build lacks the key
// entry points.
std::string NoEncryptionFailure(const std::string& library) {
  // The library name occurs twice, once closing the fixed first line and once opening the reason.
  // For x.so the text begins "Load sqlite library failed.x.so", a carriage return, then "x.so does
  // not export".
  return "Load sqlite library failed." + library + "\r" + library +
         " does not export sqlite3_key: an encryption-enabled SQLite build (such as SQLCipher) "
         "is needed";
}

TEST_F(ProviderTest, LibraryWithoutKeyFunctionsFailsToLoadAndALaterOpenRetries) {
  // Surrounding blanks are trimmed by the setter, as the getter shows; kept, they would become
  // part of the path handed to the loader.
  P().SetLibName(std::string(" ") + tamsora::test::kPlainSqliteLibrary + " ");
  EXPECT_EQ(P().GetLibName(), tamsora::test::kPlainSqliteLibrary);
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->SetActive(true); }, NoEncryptionFailure(tamsora::test::kPlainSqliteLibrary)));
  EXPECT_FALSE(Provider->GetActive());
  // A failed load must not stick to the provider: once the name is corrected, the same object
  // loads the library and opens.
  P().SetLibName(tamsora::test::kSqlCipherLibrary);
  Provider->SetActive(true);
  EXPECT_TRUE(Provider->GetActive());
}

// Without a DataBaseFile the engine silently works on a temporary database: the sink hears of it
// once per provider, and the opens still succeed.
TEST_F(ProviderTest, AnUnsetDataBaseFileIsReportedOnceThroughTheLog) {
  P().SetDataBaseFile("");
  Provider->SetActive(true);
  Provider->SetActive(false);
  Provider->SetActive(true);
  const std::string report =
      "Error 0 DataBaseFile is not set: the provider works on a temporary database that is lost "
      "when it closes | ";
  // The report comes before the first Open. The second opening adds only its own Open line, so the
  // provider remembers across a close that it has already reported.
  EXPECT_EQ(Logged(), (Lines{report, "Open", "Close", "Open"}));
}

TEST_F(ProviderTest, DefaultLibraryNameThatNoFileHasFailsWithThatName) {
  // Created directly and not through NewProvider, which would replace the default library name
  // this test is about.
  InterfacePtr<IDataProvider> fresh(
      static_cast<IDataProvider*>(common::NewObject<TSQLiteDataProvider>()));
  EXPECT_EQ(Object(fresh).GetLibName(), "SQLite3.dll");
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>([&] { fresh->SetActive(true); },
                                                 "Load sqlite library failed.SQLite3.dll\rno such "
                                                 "file: "));
  // A file that exists but is no loadable library: the loader's own reason follows.
  const std::string notALibrary = Temp.File("not-a-library.so");
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the provider tries to load it.
  std::ofstream(notALibrary) << "text";
  Object(fresh).SetLibName(notALibrary);
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] { fresh->SetActive(true); },
      "Load sqlite library failed." + notALibrary + "\r" + notALibrary + ": "));
}

TEST_F(ProviderTest, LibNameChangeWhileOpenReopensOnTheNewLibrary) {
  Provider->SetActive(true);
  // A link gives the same library a second path. The provider sees a new name and reopens, while
  // the load is sure to find a usable library.
  const std::filesystem::path link = Temp.Path() / "libcopy.so";
  std::filesystem::create_symlink(tamsora::test::kSqlCipherLibrary, link);
  P().SetLibName(link.string());
  EXPECT_TRUE(Provider->GetActive());
  EXPECT_EQ(Logged(), (Lines{"Open", "Close", "Open"}));
}

// The plain library cannot be opened with, so the failure itself is the evidence: if the provider
// still held the library bound before, the next open would succeed.
TEST_F(ProviderTest, ANewLibNameReleasesTheBoundLibraryWhetherOpenOrClosed) {
  const std::string plain = tamsora::test::kPlainSqliteLibrary;
  const std::string failure = NoEncryptionFailure(plain);
  // Closed: only the release, so the next open loads the new file.
  Provider->SetActive(true);
  Provider->SetActive(false);
  P().SetLibName(plain);
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->SetActive(true); }, failure));

  // Open: closed first, then released, then opened on the new file.
  P().SetLibName(tamsora::test::kSqlCipherLibrary);
  Provider->SetActive(true);
  Log->Clear();
  // On an open provider the setter performs the reopen, so the load error comes out of SetLibName.
  // The provider does not go back to the old library and stays closed.
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { P().SetLibName(plain); }, failure));
  EXPECT_FALSE(Provider->GetActive());
  // The old connection is closed before the new library is tried, hence Close first and no Open
  // after it.
  EXPECT_EQ(Logged(), (Lines{"Close", "Error 0 " + failure + " | "}));
}

TEST_F(ProviderTest, AFileThatIsNoDatabaseFailsAtItsFirstStatementAndTheProviderRecovers) {
  const std::string junk = Temp.File("junk.db");
  {
    std::ofstream out(junk, std::ios::binary);
    // Fills the file with a fixed byte pattern. Its first byte is (0 * 7919 + 13) % 251 = 13, not
    // the letter S with which a plain database begins, so the engine cannot take it for one. The
    // largest product, 4095 * 7919, still fits an int.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919 + 13) % 251));
  }
  P().SetDataBaseFile(junk);
  Provider->SetActive(true);
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->OpenSQL("select * from sqlite_master"); },
      "Error executing SQL.\rError [26]: File opened that is not a database file.\r\"select * "
      "from sqlite_master\": file is encrypted or is not a database"));
  // The provider is still active after the failed statement, so the new name reopens it at once
  // and the next query needs no SetActive.
  P().SetDataBaseFile(Temp.File("good.db"));
  EXPECT_EQ(Provider->OpenSQL("select 7")->GetField(0)->GetAsInteger(), 7);
}

// Unlike a junk file, a directory already fails in the engine's open call. Afterwards the provider
// must hold no connection, and a valid name must be enough to open it.
TEST_F(ProviderTest, ADirectoryIsRefusedAtOpenAndTheProviderStaysClosed) {
  P().SetDataBaseFile(Temp.Path().string());
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->SetActive(true); }, "Failed to open database \"" + Temp.Path().string() +
                                              "\" : 14-unable to open database file"));
  EXPECT_FALSE(Provider->GetActive());
  EXPECT_EQ(P().ConnectionToken(), 0U);
  P().SetDataBaseFile(Temp.File("test.db"));
  Provider->SetActive(true);
  EXPECT_TRUE(Provider->GetActive());
}

// Each case is opened twice, first without a key to learn the message and then with one. The key
// must not be applied to a handle whose open failed, and the message must be the same both times.
TEST_F(ProviderTest, AFailedOpenWithAKeyIsReportedAsWithoutOneAndDoesNotCrash) {
  struct TFailedOpen {
    const char* What;
    std::string File;
    bool Readonly;
  };
  const TFailedOpen cases[] = {
      {"a directory", Temp.Path().string(), false},
      {"a missing folder", Temp.File("no/such/folder/x.db"), false},
      {"read-only, a missing file", Temp.File("missing.db"), true},
  };
  for (const TFailedOpen& c : cases) {
    SCOPED_TRACE(c.What);
    P().SetDataBaseFile(c.File);
    P().SetReadonly(c.Readonly);
    // The key set at the end of the previous round is still in place, so it has to be cleared
    // before the unkeyed attempt.
    P().SetPassword("");
    // Stays empty if the open succeeds against expectation, and the prefix check below then ends
    // the test.
    std::string unkeyed;
    try {
      Provider->SetActive(true);
    } catch (const ESqliteException& error) {
      unkeyed = error.what();
    }
    ASSERT_TRUE(unkeyed.starts_with("Failed to open database \"" + c.File + "\" : 14-")) << unkeyed;

    P().SetPassword("s3cret key");
    // Drops the report of the unkeyed attempt, so the list compared below holds just the keyed
    // one.
    Log->Clear();
    EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->SetActive(true); }, unkeyed));
    EXPECT_FALSE(Provider->GetActive());
    EXPECT_EQ(P().ConnectionToken(), 0U);
    EXPECT_EQ(Logged(), (Lines{"Error 0 " + unkeyed + " | "}));
  }
  EXPECT_FALSE(std::filesystem::exists(Temp.File("missing.db")));

  // The same provider opens a good file with the key afterwards.
  P().SetReadonly(false);
  // The key from the last round is still set, so this file is created encrypted, as the header
  // check at the end confirms.
  P().SetDataBaseFile(Temp.File("keyed.db"));
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  EXPECT_EQ(CountRows(*Provider, "t"), 0);
  EXPECT_NE(FileStart(Temp.File("keyed.db"), 15), "SQLite format 3");
}

TEST_F(ProviderTest, TransactionsAreLoggedInOrderAndDoNotNest) {
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Log->Clear();
  Provider->CommitTransaction();  // none open: nothing
  Provider->BeginTransaction();
  Provider->BeginTransaction();  // no nesting: nothing
  EXPECT_TRUE(Provider->InTransaction());
  Provider->ExecSQL("insert into t values (1)");
  Provider->CommitTransaction();
  EXPECT_FALSE(Provider->InTransaction());
  // Each action is logged after its statement has run: 0 follows BEGIN TRANSACTION, 1 follows
  // COMMIT, and elsewhere 2 follows ROLLBACK. The ignored commit and the ignored second begin
  // leave no line at all.
  EXPECT_EQ(Logged(), (Lines{"SQL BEGIN TRANSACTION", "Transaction 0",
                             "SQL insert into t values (1)", "SQL COMMIT", "Transaction 1"}));

  Provider->BeginTransaction();
  Provider->ExecSQL("insert into t values (2)");
  Provider->RollbackTransaction();
  // Row 1 was committed and row 2 rolled back, so one row is left.
  EXPECT_EQ(CountRows(*Provider, "t"), 1);
}

TEST_F(ProviderTest, ClosingInsideATransactionRollsItBackBeforeTheClose) {
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Provider->BeginTransaction();
  Provider->ExecSQL("insert into t values (1)");
  Log->Clear();
  Provider->SetActive(false);
  EXPECT_FALSE(Provider->InTransaction());
  // The rollback needs a live connection, so it and its report come before the Close.
  EXPECT_EQ(Logged(), (Lines{"SQL ROLLBACK", "Transaction 2", "Close"}));
  // The closing report still names the provider's own class, not a base being torn down.
  EXPECT_EQ(Log->SenderClasses().back(), "TSQLiteDataProvider");
  Provider->SetActive(true);
  EXPECT_EQ(CountRows(*Provider, "t"), 0);
}

// With SyncProcess on, the provider shares two named objects with others on the same file: an
// event, and a 32-bit word holding the token of the transaction's owner. The test opens both for
// itself, so it can look at them after the provider has let go.
TEST_F(ProviderTest, ClosingInsideASyncTransactionClearsTheOwnerButWakesNobody) {
  P().SetSyncProcess(true);
  Provider->SetActive(true);
  const std::string base = SyncBaseName(Temp.File("test.db"));
  platform::TNamedEvent event = platform::TNamedEvent::CreateOrOpen(base);
  platform::TNamedSharedMemory word =
      platform::TNamedSharedMemory::CreateOrOpen(base + "_Map", sizeof(std::uint32_t));
  ASSERT_TRUE(event.IsOpen());
  ASSERT_TRUE(word.IsOpen());
  // The provider changes the word through its own mapping, so the read is volatile: the compiler
  // must fetch the value anew on each call.
  const auto owner = [&word] { return *static_cast<const volatile std::uint32_t*>(word.Data()); };

  Provider->BeginTransaction();
  EXPECT_EQ(owner(), P().ConnectionToken());
  // Clears any signal left from earlier, which would otherwise satisfy the wait at the end. That
  // wait has a timeout of 0, so it polls and returns at once.
  event.Reset();
  Log->Clear();
  Provider->SetActive(false);
  EXPECT_EQ(Logged(), (Lines{"SQL ROLLBACK", "Transaction 2", "Close"}));
  EXPECT_EQ(owner(), 0U);
  // The provider closed its event before the rollback, so the rollback signalled nothing.
  EXPECT_EQ(event.Wait(0), platform::TWaitResult::Timeout);
}

TEST_F(ProviderTest, AFailedSyncOpenStillHoldsTheNamedObjectsOfItsFile) {
  const std::string missing = Temp.File("missing.db");
  P().SetDataBaseFile(missing);
  P().SetReadonly(true);
  P().SetSyncProcess(true);
  // The read-only open of a missing file fails, but the provider already holds its named objects
  // by then and keeps them until it is destroyed.
  EXPECT_THROW(Provider->SetActive(true), ESqliteException);
  const std::string base = SyncBaseName(missing);
  // Opens without creating, so the answer depends on whether someone still holds the name. The
  // event's name is probed in the same way as the word's.
  const auto held = [](const std::string& name) {
    return platform::TNamedSharedMemory::OpenExistingReadOnly(name).IsOpen();
  };
  EXPECT_TRUE(held(base));
  EXPECT_TRUE(held(base + "_Map"));
  Provider.Reset();
  EXPECT_FALSE(held(base));
  EXPECT_FALSE(held(base + "_Map"));
}

TEST_F(ProviderTest, AFailedCommitKeepsTheTransactionOpenForARollback) {
  OpenWithATransactionWhoseCommitFails(*Provider);
  Log->Clear();
  EXPECT_THROW(Provider->CommitTransaction(), ESqliteException);
  EXPECT_TRUE(Provider->InTransaction());
  const Lines failed = Logged();
  // A shorter list would make the indexing below read past its end, so the test stops here if the
  // size is wrong.
  ASSERT_EQ(failed.size(), 2U);  // once by the statement with its text, once by the commit
  EXPECT_TRUE(failed[0].starts_with("Error 0 Error executing SQL statement.")) << failed[0];
  EXPECT_TRUE(failed[0].ends_with(" | COMMIT")) << failed[0];
  EXPECT_TRUE(failed[1].ends_with(" | ")) << failed[1];
  Provider->RollbackTransaction();
  EXPECT_FALSE(Provider->InTransaction());
  // Table c was created before the transaction began, so it survives the rollback; only its row is
  // gone.
  EXPECT_EQ(CountRows(*Provider, "c"), 0);
}

TEST_F(ProviderTest, NewFileInsideATransactionWaitsForTheCommitThenReopensWithoutRollback) {
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Provider->BeginTransaction();
  P().SetDataBaseFile(Temp.File("other.db"));
  Provider->ExecSQL("insert into t values (1)");  // still the old file
  Log->Clear();
  Provider->CommitTransaction();
  // The reopen happens between the COMMIT statement and the report of the commit. No ROLLBACK
  // appears, because the transaction has already ended when the old connection closes.
  EXPECT_EQ(Logged(), (Lines{"SQL COMMIT", "Close", "Open", "Transaction 1"}));
  EXPECT_FALSE(Provider->InTransaction());
  EXPECT_THROW(Provider->OpenSQL("select * from t"), ESqliteException);  // the new, empty file
  P().SetDataBaseFile(Temp.File("test.db"));
  // Going back to the first file shows that the insert made after the name change was committed
  // there.
  EXPECT_EQ(CountRows(*Provider, "t"), 1);
}

// A reopen while the failed commit's transaction is still alive would lose its work, so the change
// of file has to stay pending until the rollback succeeds.
TEST_F(ProviderTest, APendingReopenWaitsForAnEndingStatementThatSucceeds) {
  OpenWithATransactionWhoseCommitFails(*Provider);
  P().SetDataBaseFile(Temp.File("other.db"));
  Log->Clear();
  EXPECT_THROW(Provider->CommitTransaction(), ESqliteException);
  EXPECT_EQ(Logged().size(), 2U) << "a failed commit reopens nothing";
  // The uncommitted row is visible only on the connection that inserted it, so a count of 1 proves
  // that no reopen took place.
  EXPECT_EQ(CountRows(*Provider, "c"), 1);  // the old file, inside the transaction
  Log->Clear();
  Provider->RollbackTransaction();
  EXPECT_EQ(Logged(), (Lines{"SQL ROLLBACK", "Close", "Open", "Transaction 2"}));
  EXPECT_FALSE(Provider->InTransaction());
  EXPECT_THROW(CountRows(*Provider, "c"), ESqliteException);  // the new, empty file
}

// A file name is trimmed; a key is used exactly as given, its blanks included (trimmed, a key
// of blanks would open the file without encryption).
TEST_F(ProviderTest, FileChangesCountEveryByteButNotSurroundingBlanksAndKeysCountEveryByte) {
  const std::string upper = Temp.File("Data.db");
  const std::string lower = Temp.File("data.db");
  P().SetDataBaseFile(upper);
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Log->Clear();
  // Trimmed, this is the current name again, so the connection stays as it is and nothing is
  // logged.
  P().SetDataBaseFile("  " + upper + "\t");
  EXPECT_TRUE(Logged().empty());
  P().SetDataBaseFile(lower);  // another file on this system
  EXPECT_EQ(Logged(), (Lines{"Close", "Open"}));
  EXPECT_EQ(P().GetDataBaseFile(), lower);
  EXPECT_THROW(Provider->OpenSQL("select * from t"), ESqliteException);
  EXPECT_TRUE(std::filesystem::exists(lower));

  P().SetDataBaseFile(Temp.File("keyed.db"));
  P().SetPassword("Key");
  // The file was first opened without the key, but nothing had been written yet. This first write
  // happens under the key, so the whole file is encrypted with it.
  Provider->ExecSQL("create table k (x)");
  for (const char* other : {" Key ", "Key\t", "key"}) {  // other keys: the file does not open
    P().SetPassword(other);
    EXPECT_EQ(P().GetPassword(), other);
    EXPECT_THROW(Provider->OpenSQL("select * from k"), ESqliteException) << other;
  }
  P().SetPassword("Key");
  EXPECT_EQ(CountRows(*Provider, "k"), 0);

  // A key of blanks encrypts: the file is no plain database, and it opens with that key only.
  P().SetDataBaseFile(Temp.File("blank-key.db"));
  // Again set before the first write: the key of the previous file is still active when the new
  // name opens, and this one replaces it.
  P().SetPassword("   ");
  Provider->ExecSQL("create table b (x)");
  EXPECT_EQ(CountRows(*Provider, "b"), 0);
  P().SetPassword("");
  EXPECT_THROW(Provider->OpenSQL("select * from b"), ESqliteException);
}

TEST_F(ProviderTest, EmptyFileNameOpensAPrivateTemporaryDatabase) {
  // Such a database ends with its connection, so the table, the row and the count all have to
  // happen within one opening.
  P().SetDataBaseFile("");
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Provider->ExecSQL("insert into t values (3)");
  EXPECT_EQ(CountRows(*Provider, "t"), 1);
}

// The two procedure calls leave a line in the log, the parsed and prepared ones none. The return
// values are the fixed answers -1, null and an empty text.
TEST_F(ProviderTest, StoredProceduresAndParsedStatementsRunNothing) {
  Provider->SetActive(true);
  Log->Clear();
  EXPECT_EQ(Provider->ExecStoredProc("proc_a", {1}), -1);
  EXPECT_EQ(Provider->OpenStoredProc("proc_b", {}), nullptr);
  EXPECT_EQ(Provider->OpenParsedSQL("select 1", {}), nullptr);
  EXPECT_EQ(Provider->ExecParsedSQL("select 1", {}), -1);
  EXPECT_EQ(Provider->PrepareSQL("select 1"), "");
  EXPECT_EQ(Logged(), (Lines{"Proc proc_a", "Proc proc_b"}));
}

TEST_F(ProviderTest, DestroyingAnOpenProviderRollsBackAndLogsTheClose) {
  Provider->SetActive(true);
  Provider->ExecSQL("create table t (x)");
  Provider->BeginTransaction();
  Provider->ExecSQL("insert into t values (1)");
  Log->Clear();
  // Drops the last reference, which destroys the provider. The fixture's own reference keeps the
  // log alive, so its lines can still be read.
  Provider.Reset();
  EXPECT_EQ(Logged(), (Lines{"SQL ROLLBACK", "Transaction 2", "Close"}));
  // The closing report still names the provider's own class, not a base being torn down.
  EXPECT_EQ(Log->SenderClasses().back(), "TSQLiteDataProvider");

  // A second provider on the same file, without a log, checks that the row was really rolled back
  // on disk.
  Provider = NewProvider();
  P().SetDataBaseFile(Temp.File("test.db"));
  Provider->SetActive(true);
  EXPECT_EQ(CountRows(*Provider, "t"), 0);
}

TEST_F(ProviderTest, StatementOnAClosedProviderFailsCleanly) {
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>([&] { Provider->OpenSQL("select 1"); },
                                                 "Error executing SQL."));
  EXPECT_THROW(Provider->ExecSQL("select 1"), ESqliteException);
  // The failed statements did not open the provider on their own; after an explicit open the same
  // object works normally.
  Provider->SetActive(true);
  EXPECT_EQ(Provider->OpenSQL("select 1")->GetField(0)->GetAsInteger(), 1);
}

TEST(SQLiteDataProviderClass, IsDescribedAndConfigurableByName) {
  const TClassInfo& info = TSQLiteDataProvider::StaticClassInfo();
  std::vector<std::string> names;
  for (const TPropInfo* property : info.Properties()) names.push_back(property->Name());
  const std::vector<std::string> published = {"Active",   "Log",      "LibName",     "DataBaseFile",
                                              "Password", "Readonly", "SyncProcess", "DataTypes"};
  // The properties of the class's own contract in their order, then the additions after them.
  const auto first = std::find(names.begin(), names.end(), "Active");
  // Guards the iterator arithmetic below. If Active were missing, first would equal the end, the
  // distance would be 0, and adding eight positions would run past the vector.
  ASSERT_GE(names.end() - first, static_cast<std::ptrdiff_t>(published.size()));
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(published.size())),
            published);
  const std::vector<std::string> additions(first + static_cast<std::ptrdiff_t>(published.size()),
                                           names.end());
  for (const char* addition : {"RequireEncryption", "CipherPageSize", "CipherKDFIterations",
                               "CipherUseHMAC", "JournalMode"}) {
    EXPECT_NE(std::find(additions.begin(), additions.end(), addition), additions.end()) << addition;
  }
  EXPECT_FALSE(info.FindProperty("DataTypes")->IsWritable());
  EXPECT_EQ(info.UnitName(), "Tamsora_DataPersistence_SQLiteDataProvider");
  EXPECT_EQ(info.Parent()->UnitName(), "Tamsora_DataPersistence_AbstractDataProvider");
  EXPECT_EQ(InvokeClassMethod(info, "GetClassPath", {}).AsString(),
            "TSQLiteDataProvider>TDataProvider>TXQThreadSafeInvokableInterfacedObject>"
            "TXQInvokableInterfacedObject>TXQInterfacedObject>TXQObject>TObject");
  EXPECT_EQ(TDataProvider::StaticClassInfo().Factory(), nullptr);

  // Declared before the interface pointers and so destroyed after them: the provider closes its
  // file before the directory is removed.
  tamsora::test::TempDir temp;
  TObject* object = info.Create();
  auto* xq = dynamic_cast<common::TXQInterfacedObject*>(object);
  ASSERT_NE(xq, nullptr);
  // From here the object lives by its references. The plain pointers object and xq stay valid only
  // while held or provider still refers to it.
  InterfacePtr<IXQInterface> held(xq->XQInterface());
  InterfacePtr<IDataProvider> provider = held.Query<IDataProvider>();
  ASSERT_TRUE(provider);
  EXPECT_TRUE(held.Query<IXQInvokable>());
  EXPECT_EQ(provider->GetClassName(), "TSQLiteDataProvider");
  // The library and the file have to be set before Active, because setting Active to true opens
  // the connection with whatever is configured at that moment.
  SetPropValue(*object, "LibName", Variant(tamsora::test::kSqlCipherLibrary));
  SetPropValue(*object, "DataBaseFile", Variant(temp.File("byname.db")));
  SetPropValue(*object, "Active", Variant(true));
  EXPECT_TRUE(provider->GetActive());
  EXPECT_TRUE(GetPropValue(*object, "Active").AsBoolean());
  EXPECT_NE(GetObjectProp(*object, "DataTypes"), nullptr);
}

}  // namespace
}  // namespace tamsora::sqlite::test
