// Query execution of TSQLiteDataProvider: the statement methods of IDataProvider, the routines
// under them, and the transaction statements.
#include "sqlite/sqlite_query.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/interfaced_object.h"
#include "common/scope_exit.h"
#include "common/string_utils.h"
#include "data/bound_value.h"
#include "runtime/code_page.h"
#include "runtime/sql_identifier.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sqlite_data_set.h"
#include "sqlite/sqlite_result_text.h"
#include "sqlite/statement_text.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

// Runs a statement; when it fails with the engine's error and reconnect says that the connection
// was keyed for a file another opener created meanwhile (and has opened it again), runs it once
// more. Any other failure, and a failure of the second run, propagate.
template <class Run, class Reconnect>
void RunAgainAfterACreateRace(const Run& run, const Reconnect& reconnect) {
  try {
    run();
  } catch (const ESqliteException&) {
    if (!reconnect()) throw;
    run();
  }
}

using common::TScopeExit;

// What to do about db's last error when the message alone does not say it; nil when nothing.
const char* RecoveryAdvice(const TSQLiteLibrary& library, sqlite3* db) {
  if (library.ExtendedErrorCode(db) == kSQLiteReadOnlyRollback) {
    return "\rThe database has a journal left by a writer that ended inside its transaction, "
           "which a read-only connection cannot roll back: open the database once read/write "
           "to recover it.";
  }
  return nullptr;
}

// Raises the error of parameters that cannot be bound: the statement does not run.
[[noreturn]] void RefuseBinding(const std::string& reason, const std::string& sql) {
  throw ESqliteException::Create(
      0, "Could not bind SQL parameters.\r" + reason + ".\r\"" + SQLForMessage(sql) + "\"");
}

// sqlite3_column_type of an SQL NULL.
constexpr int kColumnTypeNull = 5;

// sqlite3_column_type of an integer, a float and a blob.
constexpr int kColumnTypeInteger = 1;
constexpr int kColumnTypeFloat = 2;
constexpr int kColumnTypeBlob = 4;

// Whether a value of engine type later reads unchanged in a column typed by the storage class
// of its first value (TypedByStorageClass): the same class, an SQL NULL, or an integer in a
// float column. Only number and blob columns are asked (a text column reads every class).
constexpr bool KeepsStorageClass(data::TStorage first, int later) {
  switch (first) {
    case data::TStorage::Integer:
      return later == kColumnTypeInteger || later == kColumnTypeNull;
    case data::TStorage::Float:
      return later == kColumnTypeFloat || later == kColumnTypeInteger || later == kColumnTypeNull;
    case data::TStorage::Blob:
      return later == kColumnTypeBlob || later == kColumnTypeNull;
    case data::TStorage::Text:
      break;
  }
  return true;
}

// Appends the current row of handle to table, the value of column c kept by storages[c].
// Precondition: the table has the statement's columns (at least one).
[[gnu::hot]] void ReadRow(const TSQLiteApi& api, sqlite3_stmt* handle,
                          const data::TStorage* storages, data::TResultTable& table, bool utf8) {
  const int columnCount = static_cast<int>(table.ColumnCount());
  const data::TResultTable::TNewRow row = table.AppendRow();
  for (int column = 0; column < columnCount; ++column) {
    // An SQL NULL is stored as the empty value of its storage, marked as NULL. The engine's
    // type is asked only where the value read cannot tell.
    const auto markNull = [&api, handle, column, &table, &row] {
      if (api.column_type(handle, column) == kColumnTypeNull) {
        table.MarkNull(static_cast<std::size_t>(column), row.Row());
      }
    };
    data::TValue& cell = row[static_cast<std::size_t>(column)];
    switch (storages[column]) {
      case data::TStorage::Integer:
        cell.Integer = api.column_int64(handle, column);
        if (cell.Integer == 0) markNull();
        break;
      case data::TStorage::Float:
        cell.Float = api.column_double(handle, column);
        if (cell.Float == 0.0) markNull();
        break;
      case data::TStorage::Blob: {
        const void* data = api.column_blob(handle, column);
        const int size = data != nullptr ? api.column_bytes(handle, column) : 0;
        const std::string_view bytes = size > 0 ? std::string_view(static_cast<const char*>(data),
                                                                   static_cast<std::size_t>(size))
                                                : std::string_view();
        row.SetBytes(static_cast<std::size_t>(column), table.CopyBytes(bytes),
                     static_cast<std::uint32_t>(bytes.size()));
        if (size <= 0) markNull();
        break;
      }
      case data::TStorage::Text: {
        // The engine gives no text for an SQL NULL. A text is kept whole, by the engine's byte
        // count (zero bytes included), asked after the text so that it counts the text's own
        // form.
        const auto* text = reinterpret_cast<const char*>(api.column_text(handle, column));
        const std::string_view value =
            text != nullptr
                ? std::string_view(text, static_cast<std::size_t>(api.column_bytes(handle, column)))
                : std::string_view();
        if (utf8) {
          row.SetBytes(static_cast<std::size_t>(column), table.CopyBytes(value),
                       static_cast<std::uint32_t>(value.size()));
        } else {
          const std::string converted = runtime::Utf8ToAnsi(value);
          row.SetBytes(static_cast<std::size_t>(column), table.CopyBytes(converted),
                       static_cast<std::uint32_t>(converted.size()));
        }
        if (text == nullptr) markNull();
        break;
      }
    }
  }
}

// The UTF-8 form of text: text itself under the UTF-8 code page, else its conversion, kept in
// converted.
std::string_view Utf8Form(std::string_view text, std::string& converted) {
  if (runtime::AnsiCodePage() == runtime::kCodePageUtf8) return text;
  converted = runtime::AnsiToUtf8(text);
  return converted;
}

// "context: the transaction was rolled back by the database after reason; advice." and, with
// sql, a line with sql quoted as SQLForMessage quotes it.
std::string TransactionLostMessage(std::string_view context, std::string_view reason,
                                   std::string_view advice, const std::string& sql) {
  std::string message(context);
  message += ": the transaction was rolled back by the database after ";
  message += reason;
  message += "; ";
  message += advice;
  message += '.';
  if (!sql.empty()) message += "\r\"" + SQLForMessage(sql) + "\"";
  return message;
}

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

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql, TArgs params) {
  return QueryStatement(sql, &params);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql, std::int32_t limit,
                                                    std::int32_t size) {
  return PagedQuery(sql, limit, size);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenSQL(const std::string& sql, std::int32_t limit,
                                                    std::int32_t size, TArgs params) {
  return PagedQuery(sql, limit, size, &params);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::PagedQuery(const std::string& sql, std::int32_t limit,
                                                       std::int32_t size, const TArgs* params) {
  try {
    // Before the trimming of PagedSQL, which would drop a zero byte at either end unseen.
    RefuseZeroByteInSQL(sql);
  } catch (...) {
    LogCurrentException(SQLForMessage(sql));
    throw;
  }
  return QueryStatement(PagedSQL(sql, limit, size), params);
}

InterfacePtr<IDataSet> TSQLiteDataProvider::OpenParsedSQL(const std::string&, TArgs) {
  return nullptr;
}

std::int32_t TSQLiteDataProvider::ExecSQL(const std::string& sql) { return ExecuteStatement(sql); }

std::int32_t TSQLiteDataProvider::ExecSQL(const std::string& sql, TArgs params) {
  return ExecuteStatement(sql, &params);
}

std::int32_t TSQLiteDataProvider::ExecParsedSQL(const std::string&, TArgs) { return -1; }

std::int64_t TSQLiteDataProvider::ExecSQLRowsAffected(const std::string& sql, TArgs params,
                                                      std::int64_t* lastInsertId) {
  std::int64_t rows = 0;
  ExecuteStatement(sql, &params, &rows, lastInsertId);
  return rows;
}

std::vector<std::string> TSQLiteDataProvider::PrimaryKeyColumns(const std::string& table) {
  const std::string quoted = runtime::QuotedSqlIdentifier(table);
  InterfacePtr<IDataSet> columns = QueryStatement("PRAGMA table_info(" + quoted + ")");
  if (columns->IsEmpty()) {
    try {
      throw ESqliteException::Create(0, "no such table: " + table);
    } catch (...) {
      LogCurrentException("");
      throw;
    }
  }
  std::vector<std::pair<std::int32_t, std::string>> key;
  for (columns->First(); !columns->Eof(); columns->Next()) {
    const std::int32_t position = columns->GetAsInteger("pk");
    if (position > 0) key.emplace_back(position, columns->GetAsString("name"));
  }
  std::sort(key.begin(), key.end());
  std::vector<std::string> names;
  names.reserve(key.size());
  for (auto& [position, name] : key) names.push_back(std::move(name));
  return names;
}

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

void TSQLiteDataProvider::StartStatement(std::string_view sql8, TSQLiteStatement& stmt,
                                         const std::string& sql) {
  if (!DBHandle_) {
    throw ESqliteException::Create(
        0, "Error executing SQL.\rThe database is not open.\r\"" + SQLForMessage(sql) + "\"");
  }
  if (!TransactionLostReason_.empty()) {
    throw ESqliteException::Create(
        0, TransactionLostMessage("Error executing SQL", TransactionLostReason_,
                                  "roll back to go on", sql));
  }
  WaitForForeignTransaction();
  if (stmt.TakeCached(sql8)) return;
  if (PrepareStatement(sql8, stmt) != kSQLiteOk) RaiseSQLiteError("Error executing SQL", sql);
  if (!stmt) RaiseSQLiteError("Could not prepare SQL statement", sql);
}

int TSQLiteDataProvider::PrepareStatement(std::string_view sql8, TSQLiteStatement& stmt) {
  sqlite3* db = DBHandle_.get();
  int result = stmt.Prepare(db, sql8);
  if (IsBusyOrLocked(result)) {
    result = RetryWhileBusy(
        result, [&stmt, db, sql8] { return stmt.Prepare(db, sql8); }, "SqlitePrepare_v2");
  }
  return result;
}

int TSQLiteDataProvider::StepStatement(TSQLiteStatement& stmt) {
  const TSQLiteApi& api = stmt.Api();
  sqlite3_stmt* handle = stmt.Get();
  int result = api.step(handle);
  if (IsBusyOrLocked(result)) {
    result = RetryWhileBusy(
        result, [&api, handle] { return api.step(handle); }, "SQLiteStep");
  }
  if (result == kSQLiteBusy) {
    throw ESqliteException::Create(0, "Could not move step, SQLite is Busy.");
  }
  return result;
}

void TSQLiteDataProvider::BindParameters(TSQLiteStatement& stmt, const TArgs& params,
                                         const std::string& sql) {
  const TSQLiteApi& api = stmt.Api();
  sqlite3_stmt* handle = stmt.Get();
  const int count = api.bind_parameter_count(handle);
  if (count == 0) return;  // a text without parameters ignores params
  if (static_cast<std::size_t>(count) != params.size()) {
    RefuseBinding("The statement has " + std::to_string(count) +
                      (count == 1 ? " parameter, " : " parameters, ") +
                      std::to_string(params.size()) +
                      (params.size() == 1 ? " argument was given" : " arguments were given"),
                  sql);
  }
  // Converted texts are made in scratch, one at a time: the engine copies each at its binding.
  std::string scratch;
  const auto convert = [&params, &sql, &scratch](int index) {
    try {
      return data::ToBoundValue(params[static_cast<std::size_t>(index - 1)],
                                static_cast<std::size_t>(index), scratch);
    } catch (const Exception& error) {  // no database value, or a variant out of range
      RefuseBinding(error.Message(), sql);
    }
  };
  for (int index = 1; index <= count; ++index) {
    const data::TBoundValue value = convert(index);
    int rc = kSQLiteOk;
    switch (value.Kind) {
      case data::TBoundValue::TKind::Null:
        rc = api.bind_null(handle, index);
        break;
      case data::TBoundValue::TKind::Integer:
        rc = api.bind_int64(handle, index, value.Integer);
        break;
      case data::TBoundValue::TKind::Float:
        rc = api.bind_double(handle, index, value.Float);
        break;
      case data::TBoundValue::TKind::Text:
      case data::TBoundValue::TKind::Blob: {
        if (value.Bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
          RefuseBinding("Argument " + std::to_string(index) + " is too long", sql);
        }
        const int bytes = static_cast<int>(value.Bytes.size());
        // Bytes of the argument itself are used where they are: params outlive the statement's
        // run, and its bindings are cleared before the statement goes back or is finalized.
        // The engine copies a conversion (a transient value), whose scratch serves the next
        // argument. A nil address would bind NULL, so an empty value points at an empty text.
        const char* start = value.Bytes.data() != nullptr ? value.Bytes.data() : "";
        const TSQLiteApi::Destructor keep = value.Converted ? kSQLiteTransient : kSQLiteStatic;
        rc = value.Kind == data::TBoundValue::TKind::Text
                 ? api.bind_text(handle, index, start, bytes, keep)
                 : api.bind_blob(handle, index, start, bytes, keep);
        break;
      }
    }
    if (rc != kSQLiteOk) RaiseSQLiteError("Could not bind SQL parameters", sql);
  }
}

InterfacePtr<IDataSet> TSQLiteDataProvider::QueryStatement(const std::string& sql,
                                                           const TArgs* params) {
  InterfacePtr<IDataSet> result;
  try {
    RefuseZeroByteInSQL(sql);
    std::string converted;
    const std::string_view sql8 = Utf8Form(common::TrimmedView(sql), converted);
    {
      // Clean-up order: finalize, unlock, signal.
      TScopeExit signal([this] { SignalStatementDone(false); });
      common::TXQLockGuard guard(ObjectLock());
      RunAgainAfterACreateRace(
          // Runs inside the guard above; the analysis does not follow a lambda.
          [&]() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
            result.Reset();  // a partly filled result of a first run goes before the second
            TSQLiteStatement stmt(Library_.Api(), &Statements_);
            StartStatement(sql8, stmt, sql);
            if (params != nullptr) BindParameters(stmt, *params, sql);
            // The statement runs before any column is described.
            const int rc = StepStatement(stmt);
            result = common::NewInterface<IDataSet, TSQLiteDataSet>();
            // Only a statement that reads can be read again (below): one that writes keeps the
            // types its declared types give.
            const bool typeByValue =
                TypeByStorageClass_ && stmt.Api().stmt_readonly(stmt.Get()) != 0;
            if (!ReadRows(stmt, rc, static_cast<TSQLiteDataSet&>(*result), sql, typeByValue)) {
              // A read whose values do not fit the types of its first row: read again, as text.
              result.Reset();
              stmt.Api().reset(stmt.Get());
              const int again = StepStatement(stmt);
              result = common::NewInterface<IDataSet, TSQLiteDataSet>();
              static_cast<void>(
                  ReadRows(stmt, again, static_cast<TSQLiteDataSet&>(*result), sql, false));
            }
          },
          [this]() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
            return ReconnectToTheFileAnotherOpenerCreated();
          });
    }
    LogSQL(sql);
    return result;
  } catch (...) {
    result.Reset();  // a partly filled result goes with its cells
    LogCurrentException(SQLForMessage(sql));
    SettleTransactionState(sql);
    throw;
  }
}

bool TSQLiteDataProvider::ReadRows(TSQLiteStatement& stmt, int rc, TSQLiteDataSet& dataSet,
                                   const std::string& sql, bool typeByValue) {
  const TSQLiteApi& api = stmt.Api();
  sqlite3_stmt* handle = stmt.Get();
  const int columnCount = api.column_count(handle);
  // The mappings of a reused statement stand while its declared types and the type mapping do.
  // A statement prepared for this call is mapped without keeping anything: most such texts
  // never come back, and one that the cache keeps is mapped anew at its first reuse.
  TStatementEntry& entry = stmt.Entry();
  const bool remember = stmt.Borrowed();
  const std::uint64_t generation = Mappings_.Refresh(*DataTypes_);
  if (remember && (entry.MappingGeneration != generation ||
                   entry.Columns.size() != static_cast<std::size_t>(columnCount))) {
    entry.Columns.assign(static_cast<std::size_t>(columnCount), TStatementColumn());
    entry.MappingGeneration = generation;
  }
  // The columns' storages, for the row loop: on the stack for the usual column counts.
  constexpr int kStoragesInPlace = 64;
  std::array<data::TStorage, kStoragesInPlace> storagesInPlace;
  std::vector<data::TStorage> moreStorages;
  if (columnCount > kStoragesInPlace) moreStorages.resize(static_cast<std::size_t>(columnCount));
  data::TStorage* const storages =
      columnCount > kStoragesInPlace ? moreStorages.data() : storagesInPlace.data();
  dataSet.ReserveColumns(static_cast<std::size_t>(columnCount));
  // The columns typed by their first value as a number or a blob: every later value of theirs
  // must have that storage class too (or be NULL), since reading it as another would change it.
  std::vector<int> valueTyped;
  for (int column = 0; column < columnCount; ++column) {
    // Declared types and column names are taken as the engine reports them (not converted).
    const char* declaredText = api.column_decltype(handle, column);
    const std::string_view declared =
        declaredText != nullptr ? std::string_view(declaredText) : std::string_view();
    TColumnMapping mapping;
    if (remember) {
      TStatementColumn& known = entry.Columns[static_cast<std::size_t>(column)];
      if (!known.Mapped || known.DeclaredType != declared) {
        known.Mapping = Mappings_.Map(*DataTypes_, declared);
        known.DeclaredType = declared;
        known.Mapped = true;
      }
      mapping = known.Mapping;
    } else {
      mapping = Mappings_.Map(*DataTypes_, declared);
    }
    if (typeByValue && !mapping.Named && rc == kSQLiteRow) {
      mapping = TypedByStorageClass(mapping, api.column_type(handle, column));
      if (!mapping.Named && mapping.Storage != data::TStorage::Text) valueTyped.push_back(column);
    }
    storages[column] = mapping.Storage;
    const char* name = api.column_name(handle, column);
    dataSet.AddColumn(name != nullptr ? name : "", mapping.FieldType, mapping.Storage,
                      mapping.DataSize);
  }

  // Under the UTF-8 code page texts are copied straight from the engine's buffer.
  const bool utf8 = runtime::AnsiCodePage() == runtime::kCodePageUtf8;
  data::TResultTable& table = dataSet.Table();
  while (rc != kSQLiteDone) {
    if (rc != kSQLiteRow) {
      api.reset(handle);
      RaiseSQLiteError("Could not retrieve data", sql);
    }
    for (const int column : valueTyped) {
      if (!KeepsStorageClass(storages[column], api.column_type(handle, column))) return false;
    }
    if (columnCount > 0) ReadRow(api, handle, storages, table, utf8);
    rc = StepStatement(stmt);
  }
  dataSet.RowsAdded();
  return true;
}

std::int32_t TSQLiteDataProvider::ExecuteStatement(const std::string& sql, const TArgs* params,
                                                   std::int64_t* rowsAffected,
                                                   std::int64_t* lastInsertId) {
  try {
    RefuseZeroByteInSQL(sql);
    std::string converted;
    const std::string_view sql8 = Utf8Form(sql, converted);
    {
      // Clean-up order: finalize, signal, unlock.
      common::TXQLockGuard guard(ObjectLock());
      TScopeExit signal([this] { SignalStatementDone(true); });
      RunAgainAfterACreateRace(
          // Runs inside the guard above; the analysis does not follow a lambda.
          [&]() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
            TSQLiteStatement stmt(Library_.Api(), &Statements_);
            StartStatement(sql8, stmt, sql);
            if (params != nullptr) BindParameters(stmt, *params, sql);
            // A statement that yields a row fails here as well.
            if (StepStatement(stmt) != kSQLiteDone) {
              RaiseSQLiteError("Error executing SQL statement", sql);
            }
            if (rowsAffected != nullptr) *rowsAffected = Library_.Api().changes(DBHandle_.get());
            if (lastInsertId != nullptr) {
              *lastInsertId = Library_.Api().last_insert_rowid(DBHandle_.get());
            }
          },
          [this]() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
            return ReconnectToTheFileAnotherOpenerCreated();
          });
    }
    LogSQL(sql);
    return 0;
  } catch (...) {
    LogCurrentException(SQLForMessage(sql));
    SettleTransactionState(sql);
    throw;
  }
}

void TSQLiteDataProvider::DoBeginTransaction() {
  common::TXQLockGuard guard(ObjectLock());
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

void TSQLiteDataProvider::DoCommitTransaction() {
  const std::optional<std::string> lost = TakeTransactionLostReason();
  if (!lost) {
    EndTransaction("COMMIT");
    return;
  }
  // Nothing of the lost transaction can be committed: the commit fails, and the transaction is
  // over (as after a COMMIT that the engine rolled back).
  const ESqliteException error =
      ESqliteException::Create(0, TransactionLostMessage("Error committing the transaction", *lost,
                                                         "nothing of it was committed", {}));
  TransactionEndedByEngine();
  ReopenIfPending();
  throw error;
}

void TSQLiteDataProvider::DoRollbackTransaction() {
  if (!TakeTransactionLostReason()) {
    EndTransaction("ROLLBACK");
    return;
  }
  ReopenIfPending();  // the engine has rolled back already: nothing runs
}

void TSQLiteDataProvider::EndTransaction(const char* statement) {
  {
    common::TXQLockGuard guard(ObjectLock());
    // The word is given back once the engine's transaction is over, also when the statement
    // failed; a COMMIT that failed busy leaves the transaction (and the write lock) in place.
    TScopeExit release([this]() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {  // inside the guard
      if (!EngineInTransaction()) ReleaseTransactionOwner();
    });
    try {
      ExecuteStatement(statement);
    } catch (...) {
      if (!EngineInTransaction()) {
        TransactionLostReason_.clear();
        TransactionEndedByEngine();
      }
      throw;
    }
  }
  ReopenIfPending();
}

}  // namespace tamsora::sqlite
