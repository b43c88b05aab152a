// Query execution of TPostgresDataProvider: the statement methods of IDataProvider, the
// routines under them, and the transaction statements.
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "common/interfaced_object.h"
#include "common/string_utils.h"
#include "postgres/postgres_data_provider.h"
#include "postgres/postgres_data_set.h"
#include "postgres/postgres_parameter.h"
#include "postgres/read_statement.h"
#include "postgres/result_reader.h"
#include "postgres/statement_call.h"
#include "runtime/code_page.h"
#include "runtime/sql_identifier.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::postgres {

namespace {

// SQLSTATE of a connection that broke (when the server gave no reason of its own).
constexpr const char* kConnectionFailure = "08006";
// SQLSTATE of a transaction that a failed statement aborted.
constexpr const char* kInFailedTransaction = "25P02";

std::string WithoutTrailingNewlines(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

std::string Field(const TPqApi& api, const PGresult* res, int code) {
  if (res == nullptr) return {};
  const char* text = api.resultErrorField(res, code);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size) {
  std::string inner = common::TrimBlanks(sql);
  if (!inner.empty() && inner.back() == ';') inner.pop_back();
  std::string text = "SELECT * FROM (\r\n";
  text += inner;
  text += "\r\n) AS page LIMIT ";
  text += size < 0 ? std::string("ALL") : std::to_string(size);
  text += " OFFSET ";
  text += std::to_string(limit < 0 ? 0 : limit);
  return text;
}

std::string TPostgresDataProvider::PrepareSQL(const std::string&) { return {}; }

InterfacePtr<IDataSet> TPostgresDataProvider::OpenSQL(const std::string& sql) {
  return QueryStatement(sql, {});
}

InterfacePtr<IDataSet> TPostgresDataProvider::OpenSQL(const std::string& sql, TArgs params) {
  return QueryStatement(sql, params);
}

InterfacePtr<IDataSet> TPostgresDataProvider::OpenSQL(const std::string& sql, std::int32_t limit,
                                                      std::int32_t size) {
  return QueryStatement(PagedSQL(sql, limit, size), {});
}

InterfacePtr<IDataSet> TPostgresDataProvider::OpenSQL(const std::string& sql, std::int32_t limit,
                                                      std::int32_t size, TArgs params) {
  return QueryStatement(PagedSQL(sql, limit, size), params);
}

InterfacePtr<IDataSet> TPostgresDataProvider::OpenParsedSQL(const std::string&, TArgs) {
  return nullptr;
}

std::int32_t TPostgresDataProvider::ExecSQL(const std::string& sql) {
  return ExecuteStatement(sql, {});
}

std::int32_t TPostgresDataProvider::ExecSQL(const std::string& sql, TArgs params) {
  return ExecuteStatement(sql, params);
}

std::int32_t TPostgresDataProvider::ExecParsedSQL(const std::string&, TArgs) { return -1; }

std::int64_t TPostgresDataProvider::ExecSQLRowsAffected(const std::string& sql, TArgs params,
                                                        std::int64_t* lastInsertId) {
  std::int64_t rows = 0;
  ExecuteStatement(sql, params, false, &rows);
  if (lastInsertId != nullptr) *lastInsertId = 0;
  return rows;
}

std::vector<std::string> TPostgresDataProvider::PrimaryKeyColumns(const std::string& table) {
  const std::string quoted = runtime::QuotedSqlIdentifier(table);
  InterfacePtr<IDataSet> columns = QueryStatement(
      "SELECT a.attname::text AS name FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
      "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indrelid = $1::regclass AND "
      "i.indisprimary ORDER BY array_position(i.indkey::int2[], a.attnum)",
      {quoted});
  std::vector<std::string> names;
  if (columns->IsEmpty()) return names;
  for (columns->First(); !columns->Eof(); columns->Next()) {
    names.push_back(columns->GetAsString("name"));
  }
  return names;
}

void TPostgresDataProvider::RaiseStatementError(std::string_view msg, const PGresult* res,
                                                const std::string& sql) {
  const TPqApi& api = Library_->Api();
  std::string state = Field(api, res, kDiagSqlState);
  std::string primary = Field(api, res, kDiagMessagePrimary);
  if (primary.empty() && res != nullptr) primary = api.resultErrorMessage(res);
  if (primary.empty() && Conn_) primary = api.errorMessage(Conn_.get());
  primary = Masked(runtime::Utf8ToAnsi(WithoutTrailingNewlines(primary)));
  std::string message(msg);
  // A broken connection, or a failure without the server's answer: the session is gone (or in
  // an unknown state), so it is dropped and the next statement connects again.
  if (!Conn_ || api.status(Conn_.get()) == kConnectionBad || state.empty() ||
      state.starts_with("57P")) {
    ConnectionLost_ = true;
    Conn_.reset();
    if (state.empty()) state = kConnectionFailure;
    message += ".\rThe connection to the server was lost";
  }
  message += ".\rError [" + state + "]: " + primary + "\r\"" + sql + "\"";
  throw EPostgresException(std::move(message), std::move(state), std::move(primary));
}

void TPostgresDataProvider::EnsureReady(std::string_view msg, const std::string& sql) {
  if (BulkLoading_) {
    throw EPostgresException(
        std::string(msg) + ".\rA bulk load is in progress on the connection.\r\"" + sql + "\"",
        "55000", "");
  }
  if (!Conn_ && !ConnectionLost_) {
    throw EPostgresException(std::string(msg) + ".\rThe database is not open.\r\"" + sql + "\"",
                             "08003", "");
  }
  if (ConnectionLost_) {
    if (InTransactionFlag()) {
      throw EPostgresException(std::string(msg) +
                                   ".\rThe connection to the server was lost inside a "
                                   "transaction; roll the transaction back to go on.\r\"" +
                                   sql + "\"",
                               kConnectionFailure, "");
    }
    ConnectAgain();
  }
}

TPqResult TPostgresDataProvider::Run(const std::string& sql8, TArgs params, std::string_view msg,
                                     const std::string& sql, bool transactionStatement) {
  EnsureReady(msg, sql);
  const TPqApi& api = Library_->Api();

  std::vector<TPostgresParameter> converted;
  converted.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i)
    converted.push_back(ToParameter(params[i], i + 1));
  std::vector<Oid> types(converted.size());
  std::vector<const char*> values(converted.size());
  for (std::size_t i = 0; i < converted.size(); ++i) {
    types[i] = converted[i].Type;
    values[i] = converted[i].Null ? nullptr : converted[i].Text.c_str();
  }

  if (!transactionStatement) KeepStandardStrings(msg, sql);
  std::string prepared;
  TStatementCall call{sql8.c_str(), nullptr, static_cast<int>(converted.size()), types.data(),
                      values.data()};
  // A read-only provider makes every transaction read-only, its own and (outside one) an
  // implicit one around the statement: a session setting would stay with the server
  // connection, which a pooler hands to other clients. Called only here, under Run's lock.
  const auto execute = [&]() TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
    if (!transactionStatement) prepared = PreparedName(sql8, types, msg, sql);
    call.PreparedName = prepared.empty() ? nullptr : prepared.c_str();
    return ReadOnly_ && !InTransactionFlag() && !transactionStatement
               ? RunInReadOnlyTransaction(call, msg, sql)
               : TPqResult(api, call.Execute(api, Conn_.get()));
  };
  TPqResult result = execute();
  if (call.PreparedName != nullptr && IsStalePreparedStatement(api, result.Get())) {
    // Another session changed what the statement returns, or the session lost its prepared
    // statements: the server ran nothing. Outside a transaction it is prepared anew and runs
    // once more; inside one the server has aborted the transaction, and the error stands.
    ForgetPreparedStatements();
    if (!InTransactionFlag()) result = execute();
  }
  if (Succeeded(api, result.Get())) {
    // A statement that may change what prepared statements return (a schema change, a
    // setting) or that drops them (DISCARD, DEALLOCATE) ends the cached ones.
    if (!transactionStatement && !KeepsPreparedStatements(sql8)) ForgetPreparedStatements();
    return result;
  }
  if (result.Get() != nullptr && api.resultStatus(result.Get()) == kPgresEmptyQuery) {
    throw EPostgresException("Could not prepare SQL statement.\r\"" + sql + "\"", "", "");
  }
  RaiseStatementError(msg, result.Get(), sql);
}

void TPostgresDataProvider::ConnectAgain() {
  Connect();  // raises while the server cannot be reached; the provider stays lost then
  ConnectionLost_ = false;  // a new session: the next statements run on it
}

TPqResult TPostgresDataProvider::RunQuery(const std::string& sql8, TArgs params,
                                          const std::string& sql) {
  static constexpr std::string_view kFailure = "Error executing SQL";
  // Only a plain read sent on a connection believed alive, outside a transaction, may run
  // again: the server ran nothing that matters for it, and nothing of a transaction is lost.
  // (The text is looked at only after a loss.)
  const bool mayRunAgain = !ConnectionLost_ && !InTransactionFlag();
  try {
    return Run(sql8, params, kFailure, sql);
  } catch (const EPostgresException&) {
    if (!mayRunAgain || !ConnectionLost_ || !IsPlainRead(sql8)) throw;
    // When no new connection can be made, the caller learns of the lost one.
    const std::exception_ptr lost = std::current_exception();
    try {
      ConnectAgain();
    } catch (...) {
      std::rethrow_exception(lost);
    }
  }
  return Run(sql8, params, kFailure, sql);
}

InterfacePtr<IDataSet> TPostgresDataProvider::QueryStatement(const std::string& sql, TArgs params) {
  InterfacePtr<IDataSet> result;
  try {
    const std::string sql8 = runtime::AnsiToUtf8(common::TrimBlanks(sql));
    {
      common::TXQLockGuard guard(ObjectLock());
      TPqResult res = RunQuery(sql8, params, sql);
      auto* dataSet = common::NewObject<TPostgresDataSet>();
      result = InterfacePtr<IDataSet>(static_cast<IDataSet*>(dataSet));
      ReadResult(std::move(res), *dataSet);
    }
    LogSQL(sql);
    return result;
  } catch (...) {
    result.Reset();
    LogCurrentException(sql);
    SettleTransactionState();
    throw;
  }
}

std::int32_t TPostgresDataProvider::ExecuteStatement(const std::string& sql, TArgs params,
                                                     bool transactionStatement,
                                                     std::int64_t* rowsAffected) {
  try {
    const std::string sql8 = runtime::AnsiToUtf8(sql);
    {
      common::TXQLockGuard guard(ObjectLock());
      TPqResult res = Run(sql8, params, "Error executing SQL statement", sql, transactionStatement);
      // As with every provider, a statement that yields a row is no statement to execute.
      if (Library_->Api().ntuples(res.Get()) > 0) {
        throw EPostgresException(
            "Error executing SQL statement.\rThe statement returned rows.\r\"" + sql + "\"", "",
            "");
      }
      if (rowsAffected != nullptr) {
        // The count of an INSERT, UPDATE or DELETE; "" for any other statement.
        const char* count = Library_->Api().cmdTuples(res.Get());
        *rowsAffected = count != nullptr && *count != '\0' ? std::stoll(count) : 0;
      }
    }
    LogSQL(sql);
    return 0;
  } catch (...) {
    LogCurrentException(sql);
    SettleTransactionState();
    throw;
  }
}

void TPostgresDataProvider::KeepStandardStrings(std::string_view msg, const std::string& sql) {
  const TPqApi& api = Library_->Api();
  const char* value = api.parameterStatus(Conn_.get(), "standard_conforming_strings");
  if (value != nullptr && std::string_view(value) == "on") return;
  RunProviderCommand(kStandardStringsOn, msg, sql);
}

void TPostgresDataProvider::SettleTransactionState() noexcept {
  try {
    common::TXQLockGuard guard(ObjectLock());
    // A lost connection leaves the transaction to the caller's rollback (the server may have
    // committed a COMMIT it received before the connection went; nobody can say).
    if (!Conn_) return;
    if (Library_->Api().transactionStatus(Conn_.get()) == kPqTransIdle) TransactionEndedByEngine();
  } catch (...) {
    // Only taking the lock can fail here; the failure in flight is what the caller must see.
  }
}

std::string TPostgresDataProvider::TypeNameOf(unsigned int typeOid) {
  const std::string_view builtIn = BuiltInTypeName(typeOid);
  if (!builtIn.empty()) return std::string(builtIn);
  const auto found = TypeNames_.find(typeOid);
  if (found != TypeNames_.end()) return found->second;
  const TPqApi& api = Library_->Api();
  const std::string oid = std::to_string(typeOid);
  const char* values[] = {oid.c_str()};
  const Oid types[] = {26};  // oid
  TPqResult res(
      api, api.execParams(Conn_.get(), "SELECT typname FROM pg_catalog.pg_type WHERE oid = $1", 1,
                          types, values, nullptr, nullptr, 0));
  if (res.Get() == nullptr || api.resultStatus(res.Get()) != kPgresTuplesOk) {
    return {};  // no answer this time: mapped like text, and asked again next time
  }
  // A name the catalog does not know maps like text; either answer is asked for once.
  std::string name = api.ntuples(res.Get()) == 1 ? api.getvalue(res.Get(), 0, 0) : "";
  TypeNames_.emplace(typeOid, name);
  return name;
}

void TPostgresDataProvider::ReadResult(TPqResult result, TPostgresDataSet& dataSet) {
  const TPqApi& api = Library_->Api();
  const PGresult* res = result.Get();
  const int columnCount = api.nfields(res);
  std::vector<TPostgresColumnMapping> mappings;
  mappings.reserve(static_cast<std::size_t>(columnCount));
  for (int column = 0; column < columnCount; ++column) {
    mappings.push_back(MapColumnType(*DataTypes_, TypeNameOf(api.ftype(res, column))));
  }
  ReadResultRows(Library_, std::move(result), mappings, dataSet);
}

void TPostgresDataProvider::DoBeginTransaction() {
  ExecuteStatement(ReadOnly_ ? kBeginReadOnly : "BEGIN TRANSACTION", {}, true);
}

void TPostgresDataProvider::DoCommitTransaction() {
  // The server answers the COMMIT of a transaction that a failed statement aborted by rolling
  // it back: that is a failed commit, not a successful one.
  bool aborted = false;
  {
    common::TXQLockGuard guard(ObjectLock());
    aborted = Conn_ && Library_->Api().transactionStatus(Conn_.get()) == kPqTransInError;
  }
  if (!aborted) {
    EndTransaction("COMMIT");
    return;
  }
  ExecuteStatement("ROLLBACK", {}, true);
  TransactionEndedByEngine();
  EndTransaction(nullptr);  // a pending reopen
  throw EPostgresException(
      "Error committing the transaction.\rA statement in it failed, so the server aborted the "
      "transaction; it was rolled back",
      kInFailedTransaction, "");
}

void TPostgresDataProvider::DoRollbackTransaction() {
  CancelBulkLoad();
  // On a lost connection the server rolled the transaction back when the connection went:
  // nothing runs, and the next statement connects again.
  EndTransaction(ConnectionLost_ ? nullptr : "ROLLBACK");
}

void TPostgresDataProvider::EndTransaction(const char* statement) {
  if (statement != nullptr) ExecuteStatement(statement, {}, true);
  ReopenIfPending();
}

}  // namespace tamsora::postgres
