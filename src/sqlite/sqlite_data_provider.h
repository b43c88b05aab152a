// TSQLiteDataProvider (unit Tamsora_DataPersistence_SQLiteDataProvider): the data provider on
// one SQLite database file. It loads the SQLite library named by LibName at its first open and
// binds it by name, opens the file read/write or read-only, gives the configured key to the
// engine, runs statements (OpenSQL returns the complete result as a new TSQLiteDataSet; ExecSQL
// runs a statement for its effect), brackets transactions and, with SyncProcess, coordinates
// with the other connections on the same file through named objects (TSyncCoordinator).
//
// Published properties, in order: Active, Log (TDataProvider), LibName, DataBaseFile,
// Password, Readonly, SyncProcess, DataTypes (read-only; the provider owns the collection),
// then RequireEncryption, CipherPageSize, CipherKDFIterations, CipherUseHMAC, JournalMode,
// BusyTimeout, TypeByStorageClass; published method Checkpoint(Mode).
// The key (Password) is handed to the engine only: it never appears in a message or a log call.
// Openers that create one new encrypted file at once all end up on the file the first writer
// created, with the key: a connection keyed while the file was still empty opens again once
// when a statement fails after another opener created it.
//
// Threads: any thread may call the provider. The inherited recursive lock is held around the
// engine calls of open and close and for the whole of each statement, including its waits and
// the reading of every row, so statements of one provider run one at a time. The property
// setters, Reopen and the transaction operations take no lock of their own: configure a
// provider before sharing it, and bracket a transaction from one thread of control. The
// connection is opened without the engine's own mutex: every engine call on it (error texts
// included) must stay under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_provider.h"
#include "sqlite/cipher_settings.h"
#include "sqlite/connection_token.h"
#include "sqlite/journal_mode.h"
#include "sqlite/sqlite_data_types.h"
#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_statement_cache.h"
#include "sqlite/sync_coordinator.h"
#include "tamsora/database_maintenance.h"
#include "tamsora/statement_effect.h"

namespace tamsora::sqlite {

// The provider base shared with the other providers.
using data::TDataProvider;

class TSQLiteDataSet;
class TSQLiteStatement;

class TSQLiteDataProvider
    : public common::TXQImplements<TDataProvider, IDatabaseMaintenance, IStatementEffect> {
  TAMSORA_CLASS(TSQLiteDataProvider, TDataProvider)

  // Closes (rolling back an open transaction), frees DataTypes and the named objects. The
  // library stays loaded for other providers that use it. Never throws.
  ~TSQLiteDataProvider() override;

  // ISQLDialect: statements are read by SQLite's rules.
  TSQLDialect GetSQLDialect() override { return TSQLDialect::SQLite; }

  // Properties. The string setters store the new value trimmed (bytes up to 32 removed at both
  // ends) unless it equals the stored one exactly after trimming; Password, a key, is stored
  // exactly as given (its blanks are part of it). A new LibName closes an open
  // provider, releases the library and opens again with the new one. A new DataBaseFile or
  // Password reopens an open provider at once, or at the end of an open transaction.
  const std::string& GetLibName() const { return LibName_; }
  void SetLibName(const std::string& value);
  const std::string& GetDataBaseFile() const { return DataBaseFile_; }
  void SetDataBaseFile(const std::string& value);
  const std::string& GetPassword() const { return Password_; }
  void SetPassword(const std::string& value);
  // Read at the next open.
  bool GetReadonly() const { return Readonly_; }
  void SetReadonly(bool value) { Readonly_ = value; }
  bool GetSyncProcess() const { return SyncProcess_; }
  void SetSyncProcess(bool value) { SyncProcess_ = value; }
  // The declared-type mapping, owned by the provider; read at every query.
  TSQLiteDataTypes* GetDataTypes() const { return DataTypes_.get(); }

  // The engine and its cipher, read at the next open (plain fields, like Readonly).
  // RequireEncryption (true after construction): LibName must name an encryption-enabled build
  // (one that exports sqlite3_key and sqlite3_rekey). False also loads a plain build; a
  // Password then makes the open raise, since that build cannot encrypt.
  bool GetRequireEncryption() const { return RequireEncryption_; }
  void SetRequireEncryption(bool value) { RequireEncryption_ = value; }
  // The cipher settings given to the engine right after the key (TCipherSettings: 0 and
  // hmEngineDefault leave the engine's defaults, with which files have always been written
  // here). The setters raise ESqliteException for a value out of range; an open raises when a
  // setting is made without a Password, or when the engine does not take it.
  std::int32_t GetCipherPageSize() const { return Cipher_.PageSize; }
  void SetCipherPageSize(std::int32_t value);
  std::int32_t GetCipherKDFIterations() const { return Cipher_.KDFIterations; }
  void SetCipherKDFIterations(std::int32_t value);
  TCipherHMAC GetCipherUseHMAC() const { return Cipher_.UseHMAC; }
  void SetCipherUseHMAC(TCipherHMAC value) { Cipher_.UseHMAC = value; }
  // Write-ahead logging. JournalMode is read at the next open: Delete (after construction)
  // leaves the file's journal mode to the engine and runs nothing; WAL puts the file into
  // write-ahead logging right after the key, and when the engine keeps it in another mode the
  // open still succeeds and says why to the log sink (LogError, code 0, no SQL). With
  // SyncProcess, statements outside a transaction of a connection in WAL never wait for the
  // recorded write transaction; write transactions take turns as in the rollback journal.
  TJournalMode GetJournalMode() const { return JournalMode_; }
  void SetJournalMode(TJournalMode value) { JournalMode_ = value; }
  // How long a statement waits for another connection that holds the lock it needs, in
  // milliseconds, read at the next open: the engine's busy handler retries for that long before
  // the statement fails busy. 0 (after construction) installs no handler: a statement that meets
  // another connection's lock fails at once (SyncProcess waits in its own way, besides). The
  // setter raises ESqliteException for a negative value.
  std::int32_t GetBusyTimeout() const { return BusyTimeout_; }
  void SetBusyTimeout(std::int32_t value);
  // How a result column that no DataTypes item names is typed, read at every query: false
  // (after construction) maps it as MapDeclaredType does (text, for most configurations); true
  // types it, in a statement that only reads, by the storage class the engine reports for its
  // value in the first row (TypedByStorageClass). When such a column holds values of several
  // classes the statement is read again with those columns mapped as with false (one more run
  // of the statement); a statement that writes is always mapped as with false.
  bool GetTypeByStorageClass() const { return TypeByStorageClass_; }
  void SetTypeByStorageClass(bool value) { TypeByStorageClass_ = value; }
  // Whether the open connection works in write-ahead logging (false while closed).
  [[nodiscard]] bool InWriteAheadLog() const {
    common::TXQLockGuard guard(ObjectLock());
    return WriteAheadLog_;
  }
  // Copies the frames of the write-ahead log into the database file; mode (ASCII case ignored)
  // is "PASSIVE" (what no other connection is in the way of), "FULL" (all of it), "RESTART"
  // (all, and the next writer starts the log anew) or "TRUNCATE" (as RESTART, and the log file
  // is cut to nothing). The engine's automatic checkpoints (passive, after a commit that grew
  // the log past 1000 pages) run besides. With SyncProcess, the modes other than PASSIVE take
  // their turn like a write transaction. Readers that still read older frames keep FULL,
  // RESTART and TRUNCATE from finishing: they are waited for, at most kSyncWaitMilliseconds.
  // Returns the number of frames in the log left uncopied (0: complete; always 0 for a file in
  // the rollback journal). Raises ESqliteException, reported with LogError, for an unknown
  // mode, a closed provider, an engine error, or a mode other than PASSIVE that could not
  // finish within the bound.
  [[nodiscard]] std::int32_t Checkpoint(const std::string& mode);

  // The token that stands for the open connection in the named objects and the diagnostic
  // trace (0 while closed).
  std::uint32_t ConnectionToken() const { return Token_.Value(); }

  // IDataProvider: statements. OpenSQL and ExecSQL raise ESqliteException for every failure of
  // the engine, after reporting it with LogError (with the statement text, quoted as
  // SQLForMessage quotes it: cut to a bounded length); the provider stays usable. A text that
  // holds a zero byte is refused before anything runs. LogSQL gets the whole text of a statement
  // that succeeded. With Params, a text that has parameters (?, ?NNN) gets Params bound to them
  // in order, and their count must match; a text without parameters ignores Params. Repeated
  // texts reuse their prepared statement (a small cache, emptied at every close). Precondition
  // for the statements: the provider is open (a closed provider raises ESqliteException).
  std::string PrepareSQL(const std::string& sql) override;  // "" and nothing runs
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql) override;
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql, TArgs params) override;
  // Runs "Select * from (" CR LF sql CR LF ") limit " limit "," size ";" (sql trimmed, one
  // trailing ";" dropped): limit rows skipped, at most size rows.
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql, std::int32_t limit,
                                 std::int32_t size) override;
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql, std::int32_t limit, std::int32_t size,
                                 TArgs params) override;
  InterfacePtr<IDataSet> OpenParsedSQL(const std::string& sql, TArgs params) override;  // nil
  std::int32_t ExecSQL(const std::string& sql) override;
  std::int32_t ExecSQL(const std::string& sql, TArgs params) override;
  std::int32_t ExecParsedSQL(const std::string& sql, TArgs params) override;  // -1

  // IStatementEffect: the engine's count of the rows the statement changed and its last
  // inserted rowid; the primary key from the table's own description (PRAGMA table_info),
  // which raises ESqliteException "no such table" for a table that is not there.
  [[nodiscard]] std::int64_t ExecSQLRowsAffected(const std::string& sql, TArgs params,
                                                 std::int64_t* lastInsertId) override;
  [[nodiscard]] std::vector<std::string> PrimaryKeyColumns(const std::string& table) override;

  // IDatabaseMaintenance, on the open database; each raises ESqliteException, reported with
  // LogError first (never with a key in it), when the provider is closed or in a transaction or
  // the engine fails.
  //
  // The engine's integrity check, bounded to 100 findings.
  [[nodiscard]] std::vector<std::string> IntegrityCheck() override;
  // Copies the database into targetFile through the engine's online backup while other
  // connections keep reading and writing (a copy that a foreign write overtakes starts again;
  // after a few restarts the rest is copied in one step). The copy is keyed with key, or with
  // Password by the overload without one; a copy of another kind than the database (a key for a
  // plain file's copy, "" for an encrypted file's) is refused, since the engine would write one
  // that opens with neither key. A keyed copy gets the provider's cipher settings, so it opens
  // with the same configuration. It is written under a unique name created exclusively
  // (owner-only) in targetFile's folder and renamed over targetFile once complete: targetFile
  // holds its old content or the whole copy, never a part. Raises when the library lacks the
  // backup interface, the target is the database itself or no regular file, or the engine
  // refuses the copy.
  void Backup(const std::string& targetFile) override;
  void Backup(const std::string& targetFile, const std::string& key) override;
  // Changes the file's key to newKey ("": no encryption), which becomes Password; a crash at any
  // point leaves the file under the old key or the new one. One key into another in the
  // rollback journal: the engine's rekey in place (one transaction), the connection goes on.
  // Encrypting a plain file, decrypting, and any change in write-ahead logging: the engine's
  // export into a new file created exclusively beside it, renamed over the file; the file it
  // replaced is then made unreadable while this connection still holds it exclusively, and the
  // provider's connection is opened again on the new file. Either way other connections that
  // still have the file open fail with the engine's "file is not a database" at their next
  // statement. In write-ahead logging the change needs the file to itself: while other
  // connections have it open it is refused. Refused, nothing changed: a read-only provider, no
  // key and an empty newKey, a newKey for a library without encryption, and an empty newKey
  // while cipher settings are made.
  void ChangeKey(const std::string& newKey) override;

 protected:
  TSQLiteDataProvider();

  void DoOpen() override;
  void DoClose() override;
  void DoBeginTransaction() override;
  void DoCommitTransaction() override;
  void DoRollbackTransaction() override;

 private:
  struct TConnectionCloser {
    const TSQLiteApi* Api;
    void operator()(sqlite3* db) const noexcept;
  };
  using TConnection = std::unique_ptr<sqlite3, TConnectionCloser>;

  // Finalizes the cached statements, closes the connection (its result is of no use; the engine
  // rolls back what is open), gives the shared word back when it still names the connection,
  // and gives its token back.
  void DropConnection() noexcept TAMSORA_REQUIRES(ObjectLock()) {
    Statements_.Clear();
    DBHandle_.reset();
    if (HoldsWriteTransaction_) ReleaseTransactionOwner();
    Token_.Release();
    WriteAheadLog_ = false;
  }

  // Under the lock: raises unless a connection is open and no transaction is; label names the
  // operation in the message.
  void RequireIdleConnection(std::string_view label) TAMSORA_REQUIRES(ObjectLock());
  // Backup's work, the copy keyed with copyKey.
  void BackupKeyedWith(const std::string& targetFile, const std::string& copyKey);
  // ChangeKey's two ways, under the lock with the connection idle and reading the file: the
  // engine's rekey, and the newly keyed copy that replaces the file (writeAheadLog: the file is
  // in write-ahead logging, and the copy is put into it too).
  void RekeyInPlace(const std::string& newKey) TAMSORA_REQUIRES(ObjectLock());
  void ReplaceWithRekeyedCopy(const std::string& newKey, bool writeAheadLog)
      TAMSORA_REQUIRES(ObjectLock());
  // Closes the connection and opens the file by its name again with Password and the settings
  // (JournalMode applied anew; the token and the cross-process objects stay). When it does not
  // open, the provider is closed and the error raised. Under the lock.
  void ReopenConnection() TAMSORA_REQUIRES(ObjectLock());

  // Library binding.
  platform::TStatus LoadSQLiteLibrary() {
    return Library_.Load(LibName_,
                         RequireEncryption_ ? TKeyFunctions::Required : TKeyFunctions::Optional);
  }
  // After the library loaded, before anything is opened: raises ESqliteException when the
  // Password cannot be used with the library (no key functions) or cipher settings are made
  // without a Password.
  void CheckKeySettings() const;
  platform::TStatus UnloadSQLiteLibrary() { return Library_.Unload(); }
  // Raises ESqliteException describing the connection's last error: msg + ".\rError [code]:
  // text.\r\"sql\": engine message", or msg alone when the connection reports code 0. The
  // statement and the engine message are quoted by SQLForMessage (cut to a bounded length).
  [[noreturn]] void RaiseSQLiteError(std::string_view msg, const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());

  // Statements (called with the lock not held, or held recursively). With params (the Params
  // overloads), a text with parameters gets params bound to them (BindParameters).
  // [[gnu::hot]] marks the routines every statement runs through (with the statement cache's
  // Take and Give; the argument conversion is inline): the compiler keeps them together in the
  // code, which measured 5 to 10 % off a bound INSERT beside the engine's own code.
  [[gnu::hot]] InterfacePtr<IDataSet> QueryStatement(const std::string& sql,
                                                     const TArgs* params = nullptr);
  // The paged OpenSQL: refuses (and reports) a text with a zero byte anywhere, then runs
  // QueryStatement(PagedSQL(sql, limit, size), params).
  InterfacePtr<IDataSet> PagedQuery(const std::string& sql, std::int32_t limit, std::int32_t size,
                                    const TArgs* params = nullptr);
  // With rowsAffected and lastInsertId (either may be nil), what the statement changed.
  [[gnu::hot]] std::int32_t ExecuteStatement(const std::string& sql, const TArgs* params = nullptr,
                                             std::int64_t* rowsAffected = nullptr,
                                             std::int64_t* lastInsertId = nullptr);
  // Binds params to the parameters of stmt (?, ?NNN and named ones, by position); nothing when
  // the statement has none. Raises ESqliteException when their count differs from the
  // statement's, when an argument has no database value (data::ToBoundValue) or the engine
  // refuses one, before the statement runs. Texts and blobs of the arguments themselves are
  // bound without a copy: params must stay valid until stmt is released.
  [[gnu::hot]] void BindParameters(TSQLiteStatement& stmt, const TArgs& params,
                                   const std::string& sql) TAMSORA_REQUIRES(ObjectLock());
  // Prepares the first statement of sql8 into stmt (left empty for a text without one); the
  // engine's result code, busy answers retried in SyncProcess mode. Raises nothing itself.
  int PrepareStatement(std::string_view sql8, TSQLiteStatement& stmt)
      TAMSORA_REQUIRES(ObjectLock());
  // Steps stmt; busy answers retried in SyncProcess mode, a remaining busy answer raises
  // "Could not move step, SQLite is Busy.". Other codes are returned.
  [[gnu::hot]] int StepStatement(TSQLiteStatement& stmt) TAMSORA_REQUIRES(ObjectLock());
  // Under the lock, the steps every statement begins with: raises unless a connection is open,
  // waits for another connection's transaction, takes the cached statement of sql8 or prepares
  // sql8 into stmt and raises when that fails ("Error executing SQL") or finds no statement
  // ("Could not prepare SQL statement").
  [[gnu::hot]] void StartStatement(std::string_view sql8, TSQLiteStatement& stmt,
                                   const std::string& sql) TAMSORA_REQUIRES(ObjectLock());
  // Fills dataSet from stmt, whose first step returned rc; raises like QueryStatement. With
  // typeByValue (for a statement that only reads), columns that no DataTypes item names are
  // typed by their first value (TypedByStorageClass); a later value of another class
  // (KeepsStorageClass) ends the read with false, for the caller to read the statement again
  // without. True when every row was read.
  [[gnu::hot]] [[nodiscard]] bool ReadRows(TSQLiteStatement& stmt, int rc, TSQLiteDataSet& dataSet,
                                           const std::string& sql, bool typeByValue)
      TAMSORA_REQUIRES(ObjectLock());

  // Cross-process coordination, at the points where open, close and the statements call it.
  // All of them do nothing when the provider was opened without SyncProcess.
  // Why objects of the file could not be used ("" when all could), as TSyncCoordinator::Open.
  [[nodiscard]] std::string OpenSyncObjects(std::string_view name8) { return Sync_.Open(name8); }
  void CloseSyncEvent() { Sync_.CloseEvent(); }
  void ReleaseSyncObjects() { Sync_.Release(); }
  std::uint32_t GetTransactionOwner() const { return Sync_.TransactionOwner(Token_.Value()); }
  // Whether a transaction begins with the write lock, claiming the shared word first: opened
  // with SyncProcess (the word held) and not read-only.
  bool TakesWriteLockAtBegin() const { return Sync_.HasView() && !Readonly_; }
  // Gives the word back (it names this connection only while its write transaction runs) and
  // sets the event.
  void ReleaseTransactionOwner() TAMSORA_REQUIRES(ObjectLock()) {
    HoldsWriteTransaction_ = false;
    Sync_.ReleaseOwner(Token_.Value());
  }
  // Before a statement: waits for another connection's transaction, but never from inside a
  // transaction of this connection, and not for the BEGIN that claimed the word already.
  void WaitForForeignTransaction() TAMSORA_REQUIRES(ObjectLock());
  // Retries a busy answer only where waiting can help: outside a transaction, or inside the
  // write transaction this connection holds. Elsewhere (a transaction that holds no write lock)
  // the other side may be waiting for this connection, so the answer is returned at once.
  int RetryWhileBusy(int result, const std::function<int()>& call, std::string_view label)
      TAMSORA_REQUIRES(ObjectLock()) {
    if (EngineInTransaction() && !HoldsWriteTransaction_) return result;
    return Sync_.RetryWhileBusy(result, call, label, Token_.Value());
  }
  // Sets the event unless a transaction is open (or, for ExecSQL statements, being begun).
  void SignalStatementDone(bool isExec) noexcept;

  // On the connection just opened (or opened again), under the lock: with JournalMode WAL, asks
  // the engine for write-ahead logging; sets WriteAheadLog_ and JournalRefusal_ (why the file
  // is not in WAL, "" when it is or when JournalMode is Delete).
  void ApplyJournalMode() TAMSORA_REQUIRES(ObjectLock());
  // With JournalMode WAL, before the engine opens name8: raises ESqliteException "Failed to open
  // database ..." when the log or its index beside it is a symbolic link (PlantedLogLink).
  void RefusePlantedLogLinks(const std::string& name8) const;
  // The checkpoint of Checkpoint under the lock: runs "PRAGMA wal_checkpoint(<mode>)" until
  // it finishes (passive: once) or the bound ends; the frames left uncopied.
  std::int32_t RunCheckpoint(const std::string& mode);

  // After a successful open, outside the lock: reports what the host should know about the open
  // with LogError (code 0, no SQL). A failing sink loses the report; never throws.
  void ReportOpenWarning(const std::string& message) noexcept;
  // Opens the engine's connection on name8 as configured (read-only, or read/write creating the
  // file) and gives it the key and the cipher settings when the open succeeded; the engine's
  // result code, the handle in db (which a failed open may set as well). Raises
  // ESqliteException, with the connection closed and db nil, when the engine does not take a
  // cipher setting. Under the lock.
  [[nodiscard]] int OpenEngineConnection(const std::string& name8, sqlite3*& db) const;
  // After a failed statement, under the lock, outside a transaction (of the engine, and of the
  // caller, unless the statement is its BEGIN): when the connection was
  // given its key while the file was empty or missing and the file has content now, the key
  // was made for a file of this connection's own while another opener created the file (the
  // engine then cannot read it: "file is encrypted", or an empty schema). The connection is
  // opened and keyed again on the file as it is now, once per open. True when it was (run the
  // failed statement again: it left nothing behind); false leaves everything as it was.
  [[nodiscard]] bool ReconnectToTheFileAnotherOpenerCreated() TAMSORA_REQUIRES(ObjectLock());
  // Whether the engine has a transaction open on the connection.
  bool EngineInTransaction() const TAMSORA_REQUIRES(ObjectLock());
  // Whether a connection is open; takes the lock.
  bool HasConnection() const {
    common::TXQLockGuard guard(ObjectLock());
    return DBHandle_ != nullptr;
  }
  // After a failed statement (failedSql as the caller gave it): when the engine has ended the
  // transaction by itself (a disk-full or I/O error rolls it back), the word is given back at
  // once, and a transaction the caller began is marked lost (TransactionLostReason_): its
  // statements raise until the caller rolls back, so none of them autocommits in its place.
  // Never throws.
  void SettleTransactionState(const std::string& failedSql) noexcept;
  // At the caller's commit or rollback: why its transaction was lost, which is forgotten (the
  // transaction ends); nullopt when it was not.
  [[nodiscard]] std::optional<std::string> TakeTransactionLostReason();

  // The setter of DataBaseFile and Password: stores value when it differs and reopens an open
  // provider, at once or (inside a transaction) when the transaction ends.
  void ChangeConnectionSetting(std::string& setting, std::string value);
  // Ends a transaction statement: owner word released, then the pending reopen when the
  // statement succeeded.
  void EndTransaction(const char* statement);

  std::string LibName_ = "SQLite3.dll";
  TSQLiteLibrary Library_;
  std::string DataBaseFile_;
  // Whether an open without a DataBaseFile (a temporary database) was reported to the log sink.
  bool TemporaryDatabaseReported_ = false;
  std::string Password_;
  bool Readonly_ = false;
  bool SyncProcess_ = false;
  bool RequireEncryption_ = true;
  TCipherSettings Cipher_;
  TJournalMode JournalMode_ = TJournalMode::Delete;
  std::int32_t BusyTimeout_ = 0;
  bool TypeByStorageClass_ = false;
  // Under the lock: the open connection works in write-ahead logging; and why a connection
  // opened with JournalMode WAL does not ("" when it does).
  bool WriteAheadLog_ TAMSORA_GUARDED_BY(ObjectLock()) = false;
  std::string JournalRefusal_ TAMSORA_GUARDED_BY(ObjectLock());
  std::unique_ptr<TSQLiteDataTypes> DataTypes_;
  TConnection DBHandle_ TAMSORA_GUARDED_BY(ObjectLock()){nullptr, TConnectionCloser{nullptr}};
  // The name the connection was opened on (UTF-8), and whether its key was given while the file
  // had no content (until ReconnectToTheFileAnotherOpenerCreated opened it again).
  std::string ConnectedName8_;
  bool KeyedAnEmptyFile_ = false;
  TConnectionTokenHolder Token_;
  TSyncCoordinator Sync_;
  // Set under the lock while BeginTransaction runs; read also after a statement has left the
  // lock (SignalStatementDone), hence atomic.
  std::atomic<bool> InBeginTransaction_{false};
  // This connection took the write lock at its BEGIN and its transaction has not ended.
  bool HoldsWriteTransaction_ TAMSORA_GUARDED_BY(ObjectLock()) = false;
  // Under the lock: empty, or why the engine ended the transaction the caller began (which
  // statement failed, with which error); cleared when the caller ends the transaction.
  std::string TransactionLostReason_ TAMSORA_GUARDED_BY(ObjectLock());
  // Prepared statements kept between calls (under the lock), and the column mappings by declared
  // type.
  TSQLiteStatementCache Statements_ TAMSORA_GUARDED_BY(ObjectLock()){Library_.Api()};
  TColumnMappingCache Mappings_ TAMSORA_GUARDED_BY(ObjectLock());
};

}  // namespace tamsora::sqlite
