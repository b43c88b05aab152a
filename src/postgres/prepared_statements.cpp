// The prepared statements of TPostgresDataProvider: each connection keeps the statements it has
// prepared (TStatementCache), runs a cached text by its name, and forgets them when the session
// may have changed under them.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "postgres/postgres_data_provider.h"

namespace tamsora::postgres {

namespace {

// The server's SQLSTATEs and message of a prepared statement that no longer serves.
constexpr std::string_view kFeatureNotSupported = "0A000";
constexpr std::string_view kResultTypeChanged = "cached plan must not change result type";
constexpr std::string_view kNoSuchStatement = "26000";

}  // namespace

std::int32_t TPostgresDataProvider::GetStatementCacheSize() const {
  common::TXQLockGuard guard(ObjectLock());
  return StatementCacheSize_;
}

void TPostgresDataProvider::SetStatementCacheSize(std::int32_t value) {
  // A negative value becomes 0, which turns the cache off, so the cast to std::size_t below cannot
  // wrap.
  value = std::clamp(value, 0, kMostCachedStatements);
  common::TXQLockGuard guard(ObjectLock());
  if (value == StatementCacheSize_) return;
  StatementCacheSize_ = value;
  // Goes before SetCapacity, which empties the cache: after it Empty() would hold, and no
  // DEALLOCATE ALL would be left pending for the statements still on the server.
  ForgetPreparedStatements();
  Statements_.SetCapacity(static_cast<std::size_t>(value));
}

bool TPostgresDataProvider::IsStalePreparedStatement(const TPqApi& api, const PGresult* res) {
  if (res == nullptr || Succeeded(api, res)) return false;
  const char* state = api.resultErrorField(res, kDiagSqlState);
  if (state == nullptr) return false;
  if (state == kNoSuchStatement) return true;
  const char* primary = api.resultErrorField(res, kDiagMessagePrimary);
  // 0A000 covers many unsupported features, so the message has to match too; 26000 above is enough
  // by itself.
  return state == kFeatureNotSupported && primary != nullptr && primary == kResultTypeChanged;
}

// Sends nothing: it marks the server's statements for removal, and the next PreparedName outside a
// failed transaction drops them. A second call on the emptied cache leaves the mark set.
void TPostgresDataProvider::ForgetPreparedStatements() {
  if (!Statements_.Empty()) DeallocateAllPending_ = true;
  Statements_.Clear();
}

void TPostgresDataProvider::RunProviderCommand(const char* command, std::string_view msg,
                                               const std::string& sql) {
  const TPqApi& api = Library_->Api();
  TPqResult result(api,
                   api.execParams(Conn_.get(), command, 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (!Succeeded(api, result.Get())) RaiseStatementError(msg, result.Get(), sql);
}

// Returns the name to run sql8 under, preparing it first when it is due; an empty name means that
// the statement is to run by its text.
std::string TPostgresDataProvider::PreparedName(const std::string& sql8,
                                                const std::vector<Oid>& types, std::string_view msg,
                                                const std::string& sql) {
  const TPqApi& api = Library_->Api();
  PGconn* conn = Conn_.get();
  // The server refuses everything but the end of an aborted transaction.
  if (api.transactionStatus(conn) == kPqTransInError) return {};
  if (DeallocateAllPending_) {
    RunProviderCommand("DEALLOCATE ALL", msg, sql);
    DeallocateAllPending_ = false;
  }
  // Tested after the pending DEALLOCATE ALL, so that switching the cache off still frees what the
  // session had prepared.
  if (Statements_.Capacity() == 0) return {};
  const std::string key = TStatementCache::KeyOf(sql8, types.data(), types.size());
  if (const std::string* name = Statements_.Find(key)) return *name;
  if (!Statements_.ShouldPrepare(key, !types.empty())) return {};
  std::string name = Statements_.NewName();
  TPqResult prepared(api, api.prepare(conn, name.c_str(), sql8.c_str(),
                                      static_cast<int>(types.size()), types.data()));
  if (!Succeeded(api, prepared.Get())) RaiseStatementError(msg, prepared.Get(), sql);
  // Recorded only once the server has accepted the statement, so a refused one leaves no entry.
  // With a bound of 2, a third statement pushes out the one unused the longest.
  if (const auto evicted = Statements_.Add(key, name)) {
    RunProviderCommand(("DEALLOCATE " + *evicted).c_str(), msg, sql);
  }
  return name;
}

}  // namespace tamsora::postgres
