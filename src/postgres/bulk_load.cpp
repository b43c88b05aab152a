// The bulk load of TPostgresDataProvider (IBulkLoad): rows sent as the text data of one
// COPY ... FROM STDIN.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "postgres/copy_text.h"
#include "postgres/postgres_data_provider.h"
#include "postgres/postgres_parameter.h"
#include "runtime/code_page.h"
#include "runtime/sql_identifier.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::postgres {

namespace {

constexpr std::string_view kLoadFailure = "Error loading rows";
// SQLSTATEs of the provider's own refusals: a load out of order; a read-only provider; a row
// of the wrong width; a name that cannot be one.
constexpr const char* kObjectNotInState = "55000";
constexpr const char* kReadOnlyTransaction = "25006";
constexpr const char* kInvalidParameter = "22023";
constexpr const char* kInvalidName = "42602";

// name as one SQL identifier, in the module's code page (see QuotedSqlIdentifier). A name that is
// empty or holds a zero byte raises the provider's own refusal.
std::string QuotedName(const std::string& name, const std::string& sql) {
  // The check comes before quoting because PostgreSQL accepts no empty identifier, and a zero byte
  // would end the statement early when it is passed as a C string.
  if (name.empty() || name.find('\0') != std::string::npos) {
    throw EPostgresException(std::string(kLoadFailure) +
                                 ".\rA table or column name is empty or holds a zero byte.\r\"" +
                                 sql + "\"",
                             kInvalidName, "");
  }
  return runtime::QuotedSqlIdentifier(name);
}

// "COPY "table" ("a", "b") FROM STDIN".
std::string CopyStatement(const std::string& table, const std::vector<std::string>& columns) {
  std::string sql = "COPY " + QuotedName(table, "COPY") + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuotedName(columns[i], "COPY");
  }
  return sql + ") FROM STDIN";
}

}  // namespace

void TPostgresDataProvider::BeginBulkLoad(const std::string& table,
                                          const std::vector<std::string>& columns) {
  // Gives the log something to show if building the statement itself fails, for instance on an
  // empty column name.
  std::string sql = "COPY";
  try {
    sql = CopyStatement(table, columns);
    // The guard lives inside the try block, so its hold on the lock ends before the handler logs
    // and settles the transaction.
    common::TXQLockGuard guard(ObjectLock());
    EnsureReady(kLoadFailure, sql);
    if (ReadOnly_) {
      throw EPostgresException(
          std::string(kLoadFailure) + ".\rThe provider is read-only.\r\"" + sql + "\"",
          kReadOnlyTransaction, "");
    }
    if (columns.empty()) {
      throw EPostgresException(std::string(kLoadFailure) + ".\rNo columns.\r\"" + sql + "\"",
                               kInvalidParameter, "");
    }
    const TPqApi& api = Library_->Api();
    // The statement is built in the module's code page but sent to the server as UTF-8.
    const std::string sql8 = runtime::AnsiToUtf8(sql);
    TPqResult started(
        api, api.execParams(Conn_.get(), sql8.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    // Only the COPY IN state means that the server now waits for rows; another result, or none, is
    // a failure.
    if (started.Get() == nullptr || api.resultStatus(started.Get()) != kPgresCopyIn) {
      RaiseStatementError(kLoadFailure, started.Get(), sql);
    }
    // Set only after the server has accepted the COPY, so a failed start leaves no load for the
    // other methods to continue or abandon.
    BulkLoading_ = true;
    BulkSql_ = std::move(sql);
    BulkColumns_ = columns.size();
    BulkRows_ = 0;
    BulkBlock_.clear();
  } catch (...) {
    LogCurrentException(sql);
    SettleTransactionState();
    throw;
  }
}

void TPostgresDataProvider::BulkLoadRow(TArgs values) {
  common::TXQLockGuard guard(ObjectLock());
  // Checked outside the try block: a call without a load only raises and does not go through the
  // abandoning and logging below.
  if (!BulkLoading_) {
    throw EPostgresException(std::string(kLoadFailure) + ".\rNo bulk load is in progress",
                             kObjectNotInState, "");
  }
  try {
    // COPY matches values to columns by position, so the counts must agree. Two values for three
    // columns are refused here, and like other errors in this block that ends the whole load.
    if (values.size() != BulkColumns_) {
      throw EPostgresException(std::string(kLoadFailure) + ".\rA row of " +
                                   std::to_string(values.size()) + " values for " +
                                   std::to_string(BulkColumns_) + " columns.\r\"" + BulkSql_ + "\"",
                               kInvalidParameter, "");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const TPostgresParameter value = ToParameter(values[i], i + 1);
      // Tabs separate values and a line feed ends the row: "a", null, "b" becomes a, tab, the null
      // marker, tab, b, line feed.
      if (i > 0) BulkBlock_.push_back('\t');
      if (value.Null) {
        AppendCopyNull(BulkBlock_);
      } else {
        AppendCopyValue(BulkBlock_, value.Text);
      }
    }
    BulkBlock_.push_back('\n');
    ++BulkRows_;
    // Rows gather in memory and go out together once the block reaches the limit. The check
    // follows the line feed, so a block holds whole rows.
    if (BulkBlock_.size() >= kBulkBlockSize) SendBulkRows();
  } catch (...) {
    const std::string sql = BulkSql_;
    // Does nothing if SendBulkRows raised the error, because that has already cleared
    // BulkLoading_.
    AbandonBulkLoad("the client abandoned the load");
    LogCurrentException(sql);
    SettleTransactionState();
    throw;
  }
}

// Sends the rows still gathered, ends the COPY and then reads the server's verdict; only that last
// result shows whether the rows were accepted. The number returned is the provider's own count of
// rows added by BulkLoadRow.
std::int64_t TPostgresDataProvider::EndBulkLoad() {
  std::string sql;
  std::int64_t rows = 0;
  try {
    common::TXQLockGuard guard(ObjectLock());
    if (!BulkLoading_) {
      throw EPostgresException(std::string(kLoadFailure) + ".\rNo bulk load is in progress",
                               kObjectNotInState, "");
    }
    sql = BulkSql_;
    rows = BulkRows_;
    const TPqApi& api = Library_->Api();
    SendBulkRows();
    if (api.putCopyEnd(Conn_.get(), nullptr) != 1) {
      // Cleared before raising, so that the handler's AbandonBulkLoad does not try to end the COPY
      // a second time.
      BulkLoading_ = false;
      RaiseStatementError(kLoadFailure, nullptr, sql);
    }
    const TPqResult ended = NextResult(api, Conn_.get());
    // The COPY is over whatever its result says, so the flag falls before the result is judged.
    BulkLoading_ = false;
    BulkBlock_.clear();
    if (!Succeeded(api, ended.Get())) RaiseStatementError(kLoadFailure, ended.Get(), sql);
  } catch (...) {
    {
      common::TXQLockGuard guard(ObjectLock());
      // Unwinding released the first guard, so the lock is taken again for this call. It acts only
      // if the failure left the load open.
      AbandonBulkLoad("the client abandoned the load");
    }
    LogCurrentException(sql);
    SettleTransactionState();
    throw;
  }
  LogSQL(sql);
  return rows;
}

void TPostgresDataProvider::CancelBulkLoad() noexcept {
  try {
    common::TXQLockGuard guard(ObjectLock());
    AbandonBulkLoad("the client cancelled the load");
  } catch (...) {
    // Only taking the lock can fail.
  }
}

// Hands the gathered rows to libpq. On failure it clears the load's state before raising, so
// callers need not end the COPY themselves.
void TPostgresDataProvider::SendBulkRows() {
  if (BulkBlock_.empty()) return;
  const TPqApi& api = Library_->Api();
  if (api.putCopyData(Conn_.get(), BulkBlock_.data(), static_cast<int>(BulkBlock_.size())) != 1) {
    BulkLoading_ = false;
    BulkBlock_.clear();
    RaiseStatementError(kLoadFailure, nullptr, BulkSql_);
  }
  BulkBlock_.clear();
}

// Ends an open load without keeping its rows: a reason passed to putCopyEnd makes the server fail
// the COPY. Without an open load it does nothing, so handlers can call it whatever state they are
// in.
void TPostgresDataProvider::AbandonBulkLoad(const char* reason) noexcept {
  if (!BulkLoading_) return;
  BulkLoading_ = false;
  BulkBlock_.clear();
  if (!Conn_) return;
  const TPqApi& api = Library_->Api();
  // The server answers the abandoned COPY with an error, which is the expected end here.
  if (api.putCopyEnd(Conn_.get(), reason) == 1) {
    // Read and dropped, because libpq expects the result of a COPY to be fetched before the next
    // command.
    const TPqResult ended = NextResult(api, Conn_.get());
  }
}

}  // namespace tamsora::postgres
