// The implicit read-only transaction of TPostgresDataProvider: a ReadOnly provider's statement
// outside a transaction runs between BEGIN TRANSACTION READ ONLY and COMMIT of its own, so that
// read-only holds for the statement without a session setting (which would stay with a server
// connection that a pooler hands to other clients).
#include <string>
#include <string_view>

#include "postgres/postgres_data_provider.h"
#include "postgres/statement_call.h"

namespace tamsora::postgres {

namespace {

constexpr const char* kCommit = "COMMIT";

}  // namespace

bool TPostgresDataProvider::Succeeded(const TPqApi& api, const PGresult* res) {
  if (res == nullptr) return false;
  const int status = api.resultStatus(res);
  return status == kPgresTuplesOk || status == kPgresCommandOk;
}

TPqResult TPostgresDataProvider::RunInReadOnlyTransaction(const TStatementCall& call,
                                                          std::string_view msg,
                                                          const std::string& sql) {
  const TPqApi& api = Library_->Api();
  PGconn* conn = Conn_.get();
  if (Library_->HasPipelineMode() && api.enterPipelineMode(conn) == 1) {
    return RunReadOnlyPipeline(call, msg, sql);
  }
  RunProviderCommand(kBeginReadOnly, msg, sql);
  TPqResult result(api, call.Execute(api, conn));
  if (!Succeeded(api, result.Get())) {
    RollBackImplicitTransaction();
    return result;
  }
  RunProviderCommand(kCommit, msg, sql);
  return result;
}

TPqResult TPostgresDataProvider::RunReadOnlyPipeline(const TStatementCall& call,
                                                     std::string_view msg, const std::string& sql) {
  const TPqApi& api = Library_->Api();
  PGconn* conn = Conn_.get();
  const bool sent =
      api.sendQueryParams(conn, kBeginReadOnly, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
      call.Send(api, conn) &&
      api.sendQueryParams(conn, kCommit, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
      api.pipelineSync(conn) == 1;
  // Nothing is read of a pipeline that could not be sent whole: the connection is dropped.
  if (!sent) RaiseStatementError(msg, nullptr, sql);
  TPqResult begin = NextResult(api, conn);
  TPqResult result = NextResult(api, conn);
  TPqResult commit = NextResult(api, conn);
  const TPqResult sync(api, api.getResult(conn));
  const bool synced = sync.Get() != nullptr && api.resultStatus(sync.Get()) == kPgresPipelineSync;
  if (!synced || api.exitPipelineMode(conn) != 1) {
    // A pipeline that did not end as sent leaves the connection in a state nobody knows: it is
    // dropped, with the first answer that says why (none: reported as lost).
    const PGresult* reason = nullptr;
    for (const TPqResult* answer : {&begin, &result, &commit}) {
      if (Succeeded(api, answer->Get())) continue;
      reason = answer->Get();
      break;
    }
    if (reason == nullptr) RaiseStatementError(msg, nullptr, sql);
    ConnectionLost_ = true;
    Conn_.reset();
    RaiseStatementError(msg, reason, sql);
  }
  if (!Succeeded(api, begin.Get())) RaiseStatementError(msg, begin.Get(), sql);
  if (!Succeeded(api, result.Get())) {
    // The commit did not run: the server holds the failed implicit transaction.
    RollBackImplicitTransaction();
    return result;
  }
  if (!Succeeded(api, commit.Get())) RaiseStatementError(msg, commit.Get(), sql);
  return result;
}

void TPostgresDataProvider::RollBackImplicitTransaction() noexcept {
  const TPqApi& api = Library_->Api();
  if (!Conn_ || api.status(Conn_.get()) == kConnectionBad) return;
  const TPqResult rollback(
      api, api.execParams(Conn_.get(), "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0));
}

}  // namespace tamsora::postgres
