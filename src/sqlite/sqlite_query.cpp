// Query execution of TSQLiteDataProvider: the statement methods of IDataProvider, the routines
// under them, and the transaction statements.
#include "sqlite/sqlite_query.h"

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "common/interfaced_object.h"
#include "common/scope_exit.h"
#include "common/string_utils.h"
#include "runtime/code_page.h"
#include "sqlite/sqlite_cell.h"
#include "sqlite/sqlite_data_field.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sqlite_data_set.h"
#include "sqlite/sqlite_result_text.h"
#include "sqlite/statement_text.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

using common::TScopeExit;

bool IsBusy(int result) { return result == kSQLiteBusy || result == kSQLiteLocked; }

// What to do about db's last error when the message alone does not say it; nil when nothing.
const char* RecoveryAdvice(const TSQLiteLibrary& library, sqlite3* db) {
  if (library.ExtendedErrorCode(db) == kSQLiteReadOnlyRollback) {
    return "\rThe database has a journal left by a writer that ended inside its transaction, "
           "which a read-only connection cannot roll back: open the database once read/write "
           "to recover it.";
  }
  return nullptr;
}

// The cells of the query being read. They are collected in the provider's list, which keeps its
// capacity from one query to the next (up to kKeptCells entries), and handed to the result set
// in one piece at the end, so that reading a large result grows no list cell by cell. Cells not
// handed over (the read failed) are freed with the storage codes of their columns.
class TPendingCells {
 public:
  static constexpr std::size_t kKeptCells = std::size_t{1} << 20;

  TPendingCells(std::vector<void*>& cells, const std::vector<std::int32_t>& codes)
      : Cells_(cells), Codes_(codes) {
    Cells_.clear();
  }
  ~TPendingCells() {
    for (std::size_t i = 0; i < Cells_.size(); ++i) FreeCell(Cells_[i], Codes_[i % Codes_.size()]);
    Cells_.clear();
    if (Cells_.capacity() > kKeptCells) std::vector<void*>().swap(Cells_);
  }
  TPendingCells(const TPendingCells&) = delete;
  TPendingCells& operator=(const TPendingCells&) = delete;

  // Takes ownership of cell, also when the append throws.
  void Add(void* cell, std::int32_t storageCode) {
    try {
      Cells_.push_back(cell);
    } catch (...) {
      FreeCell(cell, storageCode);
      throw;
    }
  }

  void HandTo(TSQLiteDataSet& dataSet) {
    dataSet.AddValues(Cells_);
    Cells_.clear();
  }

 private:
  std::vector<void*>& Cells_;
  const std::vector<std::int32_t>& Codes_;
};

}  // namespace

std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size) {
  std::string inner = common::TrimBlanks(sql);
  if (!inner.empty() && inner.back() == ';') inner.pop_back();
  std::string text = "Select * from (\r\n";
  text += inner;
  text += "\r\n) limit ";
  text += std::to_string(limit);
  text += ',';
  text += std::to_string(size);
  text += ';';
  return text;
}

std::string TSQLiteDataProvider::PrepareSQL(const std::string&) { return {}; }

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql) {
  return QueryStatement(sql);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql, TArgs) {
  return QueryStatement(sql);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql, std::int32_t limit,
                                                    std::int32_t size) {
  return PagedQuery(sql, limit, size);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql, std::int32_t limit,
                                                    std::int32_t size, TArgs) {
  return PagedQuery(sql, limit, size);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::PagedQuery(const std::string& sql, std::int32_t limit,
                                                       std::int32_t size) {
  try {
    // Before the trimming of PagedSQL, which would drop a zero byte at either end unseen.
    RefuseZeroByteInSQL(sql);
  } catch (...) {
    LogCurrentException(SQLForMessage(sql));
    throw;
  }
  return QueryStatement(PagedSQL(sql, limit, size));
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenParsedSQL(const std::string&, TArgs) {
  return nullptr;
}

std::int32_t TSQLiteDataProvider::ExecSQL(const std::string& sql) { return ExecuteStatement(sql); }

std::int32_t TSQLiteDataProvider::ExecSQL(const std::string& sql, TArgs) {
  return ExecuteStatement(sql);
}

std::int32_t TSQLiteDataProvider::ExecParsedSQL(const std::string&, TArgs) { return -1; }

void TSQLiteDataProvider::RaiseSQLiteError(std::string_view msg, const std::string& sql) {
  const TSQLiteApi& api = Library_.Api();
  sqlite3* db = DBHandle_.get();
  const int code = api.errcode(db);
  if (code == kSQLiteOk) throw ESqliteException::Create(0, std::string(msg));
  // The engine's text as it is (UTF-8, not converted); it belongs to the library. Both it and
  // the statement are quoted cut to a bounded length: the engine's text may quote the statement.
  const char* text = api.errmsg(db);
  std::string format(msg);
  format += ".\rError [%d]: %s.\r\"%s\": %s";
  ESqliteException error =
      ESqliteException::CreateFmt(0, format,
                                  {code, SQLiteResultText(code), SQLForMessage(sql),
                                   SQLForMessage(text != nullptr ? text : "")});
  const char* advice = RecoveryAdvice(Library_, db);
  if (advice == nullptr) throw error;
  throw ESqliteException::Create(0, error.Message() + advice);
}

void TSQLiteDataProvider::StartStatement(const std::string& sql8, TSQLiteStatement& stmt,
                                         const std::string& sql) {
  if (!DBHandle_) {
    throw ESqliteException::Create(
        0, "Error executing SQL.\rThe database is not open.\r\"" + SQLForMessage(sql) + "\"");
  }
  WaitForForeignTransaction();
  if (PrepareStatement(sql8, stmt) != kSQLiteOk) RaiseSQLiteError("Error executing SQL", sql);
  if (!stmt) RaiseSQLiteError("Could not prepare SQL statement", sql);
}

int TSQLiteDataProvider::PrepareStatement(const std::string& sql8, TSQLiteStatement& stmt) {
  sqlite3* db = DBHandle_.get();
  int result = stmt.Prepare(db, sql8);
  if (IsBusy(result)) {
    result = RetryWhileBusy(
        result, [&stmt, db, &sql8] { return stmt.Prepare(db, sql8); }, "SqlitePrepare_v2");
  }
  return result;
}

int TSQLiteDataProvider::StepStatement(TSQLiteStatement& stmt) {
  const TSQLiteApi& api = stmt.Api();
  sqlite3_stmt* handle = stmt.Get();
  int result = api.step(handle);
  if (IsBusy(result)) {
    result = RetryWhileBusy(
        result, [&api, handle] { return api.step(handle); }, "SQLiteStep");
  }
  if (result == kSQLiteBusy) {
    throw ESqliteException::Create(0, "Could not move step, SQLite is Busy.");
  }
  return result;
}

InterfacePtr<IDataSet> TSQLiteDataProvider::QueryStatement(const std::string& sql) {
  InterfacePtr<IDataSet> result;
  try {
    RefuseZeroByteInSQL(sql);
    const std::string sql8 = runtime::AnsiToUtf8(common::TrimBlanks(sql));
    {
      // Clean-up order: finalize, unlock, signal.
      TScopeExit signal([this] { SignalStatementDone(false); });
      std::scoped_lock guard(ObjectLock());
      TSQLiteStatement stmt(Library_.Api());
      StartStatement(sql8, stmt, sql);
      // The statement runs before any column is described.
      const int rc = StepStatement(stmt);
      auto* dataSet = common::NewObject<TSQLiteDataSet>();
      result = InterfacePtr<IDataSet>(static_cast<IDataSet*>(dataSet));
      ReadRows(stmt, rc, *dataSet, sql);
    }
    LogSQL(sql);
    return result;
  } catch (...) {
    result.Reset();  // a partly filled result goes with its cells
    LogCurrentException(SQLForMessage(sql));
    SettleTransactionState();
    throw;
  }
}

void TSQLiteDataProvider::ReadRows(TSQLiteStatement& stmt, int rc, TSQLiteDataSet& dataSet,
                                   const std::string& sql) {
  const TSQLiteApi& api = stmt.Api();
  sqlite3_stmt* handle = stmt.Get();
  const int columnCount = api.column_count(handle);
  std::vector<std::int32_t> codes(static_cast<std::size_t>(columnCount));
  for (int column = 0; column < columnCount; ++column) {
    // Declared types and column names are taken as the engine reports them (not converted).
    const char* declared = api.column_decltype(handle, column);
    const TColumnMapping mapping =
        MapDeclaredType(*DataTypes_, declared != nullptr ? declared : std::string_view());
    codes[static_cast<std::size_t>(column)] = mapping.StorageCode;
    const char* name = api.column_name(handle, column);
    dataSet.AddField(common::NewObject<TDataField>(&dataSet, mapping.FieldType, mapping.StorageCode,
                                                   std::string(name != nullptr ? name : ""), column,
                                                   mapping.DataSize));
  }

  // Under the UTF-8 code page text cells are copied straight from the engine's buffer.
  const bool utf8 = runtime::AnsiCodePage() == runtime::kCodePageUtf8;
  TPendingCells cells(PendingCells_, codes);
  while (rc != kSQLiteDone) {
    if (rc != kSQLiteRow) {
      api.reset(handle);
      RaiseSQLiteError("Could not retrieve data", sql);
    }
    for (int column = 0; column < columnCount; ++column) {
      void* cell = nullptr;
      switch (codes[static_cast<std::size_t>(column)]) {
        case kStorageInteger:
          cell = NewIntegerCell(api.column_int64(handle, column));
          break;
        case kStorageFloat:
          cell = NewFloatCell(api.column_double(handle, column));
          break;
        case kStorageBlob: {
          std::int32_t size = api.column_bytes(handle, column);
          const void* data = size > 0 ? api.column_blob(handle, column) : nullptr;
          if (data == nullptr) size = 0;
          cell = NewBlobCell(data, size);
          break;
        }
        default: {
          const auto* text = reinterpret_cast<const char*>(api.column_text(handle, column));
          const std::string_view value(
              text != nullptr ? text : "",
              text != nullptr ? static_cast<std::size_t>(api.column_bytes(handle, column)) : 0);
          cell = utf8 ? NewTextCell(value) : NewTextCell(runtime::Utf8ToAnsi(value));
          break;
        }
      }
      cells.Add(cell, codes[static_cast<std::size_t>(column)]);
    }
    rc = StepStatement(stmt);
  }
  cells.HandTo(dataSet);
}

std::int32_t TSQLiteDataProvider::ExecuteStatement(const std::string& sql) {
  try {
    RefuseZeroByteInSQL(sql);
    const std::string sql8 = runtime::AnsiToUtf8(sql);
    {
      // Clean-up order: finalize, signal, unlock.
      std::scoped_lock guard(ObjectLock());
      TScopeExit signal([this] { SignalStatementDone(true); });
      TSQLiteStatement stmt(Library_.Api());
      StartStatement(sql8, stmt, sql);
      // A statement that yields a row fails here as well.
      if (StepStatement(stmt) != kSQLiteDone) {
        RaiseSQLiteError("Error executing SQL statement", sql);
      }
    }
    LogSQL(sql);
    return 0;
  } catch (...) {
    LogCurrentException(SQLForMessage(sql));
    SettleTransactionState();
    throw;
  }
}

void TSQLiteDataProvider::DoBeginTransaction() {
  std::scoped_lock guard(ObjectLock());
  InBeginTransaction_ = true;
  TScopeExit done([this] { InBeginTransaction_ = false; });
  if (!TakesWriteLockAtBegin()) {
    // Without the word, or read-only: a deferred begin, recorded nowhere.
    ExecuteStatement("BEGIN TRANSACTION");
    return;
  }
  // The write lock is taken at once, after this connection's turn has come: two coordinated
  // transactions never both read and then deadlock on their writes, and the word names only a
  // connection that holds (or is just taking) the write lock.
  Sync_.ClaimOwner(Token_.Value());
  try {
    ExecuteStatement("BEGIN IMMEDIATE TRANSACTION");
  } catch (...) {
    ReleaseTransactionOwner();
    throw;
  }
  Sync_.PublishOwner(Token_.Value());  // also after a claim that ran out of time
  HoldsWriteTransaction_ = true;
}

void TSQLiteDataProvider::DoCommitTransaction() { EndTransaction("COMMIT"); }

void TSQLiteDataProvider::DoRollbackTransaction() { EndTransaction("ROLLBACK"); }

void TSQLiteDataProvider::EndTransaction(const char* statement) {
  {
    std::scoped_lock guard(ObjectLock());
    // The word is given back once the engine's transaction is over, also when the statement
    // failed; a COMMIT that failed busy leaves the transaction (and the write lock) in place.
    TScopeExit release([this] {
      if (!EngineInTransaction()) ReleaseTransactionOwner();
    });
    ExecuteStatement(statement);
  }
  if (ReopenPending_) {
    // The transaction is over: the close inside Reopen must not roll back.
    SetInTransactionFlag(false);
    Reopen();
  }
}

}  // namespace tamsora::sqlite
