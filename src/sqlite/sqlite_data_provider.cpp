#include "sqlite/sqlite_data_provider.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/interfaced_object.h"
#include "common/path_resolution.h"
#include "common/string_utils.h"
#include "platform/file_content.h"
#include "runtime/code_page.h"
#include "sqlite/sqlite_result_text.h"
#include "sqlite/statement_text.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

// Laid out by hand: the formatter would reflow the whole chain at every property added.
// clang-format off
TAMSORA_REGISTER_CLASS(TSQLiteDataProvider, "Tamsora_DataPersistence_SQLiteDataProvider",
                       [](auto& c) {
                         using P = TSQLiteDataProvider;
                         c.Property("LibName", &P::GetLibName, &P::SetLibName)
                             .Property("DataBaseFile", &P::GetDataBaseFile, &P::SetDataBaseFile)
                             .Property("Password", &P::GetPassword, &P::SetPassword)
                             .Property("Readonly", &P::GetReadonly, &P::SetReadonly)
                             .Property("SyncProcess", &P::GetSyncProcess, &P::SetSyncProcess)
                             .ReadOnly("DataTypes", &P::GetDataTypes)
                             // The engine and its cipher.
                             .Property("RequireEncryption", &P::GetRequireEncryption,
                                       &P::SetRequireEncryption)
                             .Property("CipherPageSize", &P::GetCipherPageSize,
                                       &P::SetCipherPageSize)
                             .Property("CipherKDFIterations", &P::GetCipherKDFIterations,
                                       &P::SetCipherKDFIterations)
                             .Property("CipherUseHMAC", &P::GetCipherUseHMAC,
                                       &P::SetCipherUseHMAC)
                             // Write-ahead logging.
                             .Property("JournalMode", &P::GetJournalMode, &P::SetJournalMode)
                             // Waiting for other connections, and the typing of columns.
                             .Property("BusyTimeout", &P::GetBusyTimeout, &P::SetBusyTimeout)
                             .Property("TypeByStorageClass", &P::GetTypeByStorageClass,
                                       &P::SetTypeByStorageClass)
                             .Method("Checkpoint", &P::Checkpoint, {"Mode"});
                       })
// clang-format on

void TSQLiteDataProvider::TConnectionCloser::operator()(sqlite3* db) const noexcept {
  if (db != nullptr && Api != nullptr) Api->close(db);  // the result is of no use here
}

TSQLiteDataProvider::TSQLiteDataProvider() : DataTypes_(common::NewObject<TSQLiteDataTypes>()) {}

TSQLiteDataProvider::~TSQLiteDataProvider() {
  try {
    TSQLiteDataProvider::DoClose();  // this class's own close: the object is being torn down
  } catch (...) {
    // A failing rollback must not keep the connection alive past its provider.
    common::TXQLockGuard guard(ObjectLock());
    DropConnection();
  }
  DataTypes_.reset();
  ReleaseSyncObjects();
  ReportClosedAtDestruction();
}

void TSQLiteDataProvider::DoOpen() {
  if (const platform::TStatus loaded = LoadSQLiteLibrary(); !loaded) {
    // The reason goes on a line of its own: the first line stays the message callers know.
    throw ESqliteException::Create(
        0, "Load sqlite library failed." + LibName_ + "\r" + loaded.Message());
  }
  CheckKeySettings();
  const std::string fileName = common::ResolvePath(DataBaseFile_);
  const std::string name8 = runtime::AnsiToUtf8(fileName);

  common::TXQLockGuard guard(ObjectLock());
  const TSQLiteApi& api = Library_.Api();
  if (JournalMode_ == TJournalMode::WAL) RefusePlantedLogLinks(name8);
  sqlite3* db = nullptr;
  // Asked before the key is given: a key given to an empty file is made for a file of this
  // connection's own.
  KeyedAnEmptyFile_ = !Password_.empty() && !platform::FileHasContent(name8);
  const int result = OpenEngineConnection(name8, db);
  DBHandle_ = TConnection(db, TConnectionCloser{&api});
  ConnectedName8_ = name8;
  if (db != nullptr) Token_.Acquire();
  if (result == kSQLiteOk) {
    ApplyJournalMode();
    // A file another opener created meanwhile cannot be read with a key made for an empty one:
    // opened again, the connection is put into the log anew and JournalRefusal_ is its answer;
    // otherwise the refusal stands as it is.
    if (!JournalRefusal_.empty()) static_cast<void>(ReconnectToTheFileAnotherOpenerCreated());
  }
  std::string syncFailures;
  if (SyncProcess_) {
    syncFailures = OpenSyncObjects(name8);
  } else {
    // Objects left by an earlier open in SyncProcess mode belong to that open only.
    ReleaseSyncObjects();
  }
  if (result != kSQLiteOk) {
    if (db == nullptr) {
      throw ESqliteException::CreateFmt(0, "Failed to open database \"%s\" : unknown error",
                                        {DataBaseFile_});
    }
    ESqliteException error = ESqliteException::CreateFmt(
        0, "Failed to open database \"%s\" : %d-%s", {DataBaseFile_, result, api.errmsg(db)});
    DropConnection();
    throw error;
  }
  SetActiveFlag(true);
  const std::string journalRefusal = JournalRefusal_;
  guard.Unlock();  // the sink is called outside the provider's lock, like every other report
  if (DataBaseFile_.empty() && !std::exchange(TemporaryDatabaseReported_, true)) {
    // The engine opens a temporary database for an empty name: nothing written survives the
    // close, which a host that forgot the setting would otherwise never learn.
    ReportOpenWarning(
        "DataBaseFile is not set: the provider works on a temporary database that is lost when "
        "it closes");
  }
  if (!journalRefusal.empty()) {
    ReportOpenWarning("JournalMode WAL: the database \"" + DataBaseFile_ +
                      "\" is not in write-ahead logging, so the provider works in the journal "
                      "mode the engine keeps: " +
                      journalRefusal);
  }
  if (!syncFailures.empty()) {
    // Without its objects the provider would run uncoordinated without a word.
    ReportOpenWarning("SyncProcess: the cross-process objects of the database \"" + DataBaseFile_ +
                      "\" cannot all be used, so the provider works without them, "
                      "uncoordinated with the other connections on the file:\r" +
                      syncFailures);
  }
}

void TSQLiteDataProvider::CheckKeySettings() const {
  if (!Password_.empty() && !Library_.HasKeyFunctions()) {
    throw ESqliteException::Create(
        0, "A Password is set, but the SQLite library " + LibName_ +
               " cannot encrypt (it does not export sqlite3_key and sqlite3_rekey): set LibName "
               "to an encryption-enabled build (such as SQLCipher), or open without a key");
  }
  if (Password_.empty() && Cipher_.AnySet()) {
    throw ESqliteException::Create(0, Cipher_.FirstSetName() +
                                          " is set, but no Password is: the cipher settings "
                                          "apply to an encrypted database only");
  }
}

void TSQLiteDataProvider::SetCipherPageSize(std::int32_t value) {
  CheckCipherPageSize(value);
  Cipher_.PageSize = value;
}

void TSQLiteDataProvider::SetCipherKDFIterations(std::int32_t value) {
  CheckCipherKDFIterations(value);
  Cipher_.KDFIterations = value;
}

void TSQLiteDataProvider::ReportOpenWarning(const std::string& message) noexcept {
  try {
    if (InterfacePtr<IDBLog> log = GetLog()) log->LogError(Sender(), 0, message, {});
  } catch (...) {
    // A failing sink loses this report; the open itself succeeded.
  }
}

void TSQLiteDataProvider::DoClose() {
  if (HasConnection()) {
    CloseSyncEvent();
    // The public operation, so that the rollback is reported and the flag cleared.
    if (InTransactionFlag()) RollbackTransaction();
    common::TXQLockGuard guard(ObjectLock());
    DropConnection();
  }
}

void TSQLiteDataProvider::SetLibName(const std::string& value) {
  std::string trimmed = common::TrimBlanks(value);
  if (trimmed == LibName_) return;
  LibName_ = std::move(trimmed);
  if (ActiveFlag()) {
    SetActive(false);
    (void)UnloadSQLiteLibrary();  // a failed release keeps the old library; the open uses it
    SetActive(true);
  } else {
    (void)UnloadSQLiteLibrary();
  }
}

void TSQLiteDataProvider::SetDataBaseFile(const std::string& value) {
  ChangeConnectionSetting(DataBaseFile_, common::TrimBlanks(value));
}

void TSQLiteDataProvider::SetPassword(const std::string& value) {
  // A key is used exactly as given: trimmed, a key of blanks would open without encryption.
  ChangeConnectionSetting(Password_, value);
}

void TSQLiteDataProvider::SetBusyTimeout(std::int32_t value) {
  if (value < 0) {
    throw ESqliteException::CreateFmt(0, "BusyTimeout must be 0 or more (milliseconds), not %d",
                                      {value});
  }
  BusyTimeout_ = value;
}

void TSQLiteDataProvider::ChangeConnectionSetting(std::string& setting, std::string value) {
  if (value == setting) return;
  setting = std::move(value);
  SettingChanged();
}

int TSQLiteDataProvider::OpenEngineConnection(const std::string& name8, sqlite3*& db) const {
  const TSQLiteApi& api = Library_.Api();
  // Every engine call on the connection, the reading of its error texts included, runs under
  // the provider's lock, so the connection goes without the engine's own mutex.
  const int access = Readonly_ ? kSQLiteOpenReadOnly : kSQLiteOpenReadWrite | kSQLiteOpenCreate;
  const int result = api.open_v2(name8.c_str(), &db, access | kSQLiteOpenNoMutex, nullptr);
  if (result == kSQLiteOk && BusyTimeout_ > 0) api.busy_timeout(db, BusyTimeout_);
  if (!Password_.empty() && result == kSQLiteOk) {
    // The key as stored (8-bit, not converted); a wrong key shows at the first statement. A
    // handle that did not open is never keyed (the engine cannot take a key on it): the failure
    // is reported exactly as it is without a key.
    api.key(db, Password_.data(), static_cast<int>(Password_.size()));
    try {
      ApplyCipherSettings(api, db, Cipher_);
    } catch (...) {
      api.close(db);  // no connection is kept that would read the file with other settings
      db = nullptr;
      throw;
    }
  }
  return result;
}

bool TSQLiteDataProvider::ReconnectToTheFileAnotherOpenerCreated() {
  // Inside the caller's transaction a statement is not run again on another connection: what
  // the transaction did so far would be gone (only its BEGIN may).
  if (InTransactionFlag() && !InBeginTransaction_) return false;
  if (!KeyedAnEmptyFile_ || !DBHandle_ || EngineInTransaction()) return false;
  if (!platform::FileHasContent(ConnectedName8_)) return false;  // nobody has created it yet
  KeyedAnEmptyFile_ = false;
  const TSQLiteApi& api = Library_.Api();
  sqlite3* db = nullptr;
  const int result = OpenEngineConnection(ConnectedName8_, db);
  TConnection fresh(db, TConnectionCloser{&api});
  if (result != kSQLiteOk) return false;  // the connection that met the error stays
  Statements_.Clear();
  DBHandle_ = std::move(fresh);
  ApplyJournalMode();
  return true;
}

void TSQLiteDataProvider::RefusePlantedLogLinks(const std::string& name8) const {
  const std::string link = PlantedLogLink(name8);
  if (link.empty()) return;
  throw ESqliteException::CreateFmt(
      0,
      "Failed to open database \"%s\" : \"%s\" is a symbolic link, through which the engine "
      "would write the write-ahead log; remove it, and keep the database in a directory that "
      "only its users may write",
      {DataBaseFile_, SQLForMessage(runtime::Utf8ToAnsi(link))});
}

void TSQLiteDataProvider::ApplyJournalMode() {
  WriteAheadLog_ = false;
  JournalRefusal_.clear();
  if (JournalMode_ != TJournalMode::WAL) return;
  JournalRefusal_ = ApplyWriteAheadLog(
      Library_.Api(), DBHandle_.get(),
      std::max(static_cast<int>(kSyncWaitMilliseconds), BusyTimeout_), BusyTimeout_);
  WriteAheadLog_ = JournalRefusal_.empty();
}

bool TSQLiteDataProvider::EngineInTransaction() const {
  return DBHandle_ && Library_.IsLoaded() && Library_.Api().get_autocommit(DBHandle_.get()) == 0;
}

void TSQLiteDataProvider::SettleTransactionState(const std::string& failedSql) noexcept {
  try {
    common::TXQLockGuard guard(ObjectLock());
    if (!DBHandle_ || EngineInTransaction()) return;
    if (HoldsWriteTransaction_) ReleaseTransactionOwner();
    if (!InTransactionFlag() || !TransactionLostReason_.empty()) return;
    const int code = Library_.Api().errcode(DBHandle_.get());
    // Appended piece by piece: GCC 12's -Wrestrict misreads a literal + temporary chain here.
    std::string reason = "\"";
    reason += SQLForMessage(failedSql);
    reason += "\" failed with error [";
    reason += std::to_string(code);
    reason += "]: ";
    reason += SQLiteResultText(code);
    TransactionLostReason_ = std::move(reason);
  } catch (...) {
    // A failing signal, or no memory for the reason: a waiting peer then runs into its bound,
    // and the caller's next statements run outside the lost transaction.
  }
}

std::optional<std::string> TSQLiteDataProvider::TakeTransactionLostReason() {
  common::TXQLockGuard guard(ObjectLock());
  if (TransactionLostReason_.empty()) return std::nullopt;
  return std::exchange(TransactionLostReason_, {});
}

void TSQLiteDataProvider::WaitForForeignTransaction() {
  // Without the event there is nobody to wait for (and no engine state worth asking for).
  if (!Sync_.HasEvent()) return;
  if (InBeginTransaction_ && TakesWriteLockAtBegin()) return;
  // In write-ahead logging a statement outside a transaction reads beside the writer; a write
  // among them meets the writer's lock and waits for its end in the busy rounds.
  Sync_.WaitForForeignTransaction(Token_.Value(), !EngineInTransaction() && !WriteAheadLog_);
}

void TSQLiteDataProvider::SignalStatementDone(bool isExec) noexcept {
  if (InTransactionFlag()) return;
  if (isExec && InBeginTransaction_) return;
  try {
    Sync_.Signal();
  } catch (...) {
    // A lost signal only makes a waiting peer run into its timeout.
  }
}

}  // namespace tamsora::sqlite
