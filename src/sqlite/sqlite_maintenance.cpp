#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sqlite_query.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

// The check stops after this many findings, so that a badly damaged file gives a bounded report.
constexpr const char* kIntegrityCheckSQL = "pragma integrity_check(100)";

}  // namespace

void TSQLiteDataProvider::RequireIdleConnection(std::string_view label) {
  if (!DBHandle_) {
    throw ESqliteException::Create(0, std::string(label) + ": the database is not open");
  }
  if (InTransactionFlag() || EngineInTransaction()) {
    throw ESqliteException::Create(
        0, std::string(label) + ": a transaction is open; commit or roll it back first");
  }
}

std::vector<std::string> TSQLiteDataProvider::IntegrityCheck() {
  try {
    common::TXQLockGuard guard(ObjectLock());
    RequireIdleConnection("IntegrityCheck");
    WaitForForeignTransaction();
    TSQLiteStatement stmt(Library_.Api());
    if (PrepareStatement(kIntegrityCheckSQL, stmt) != kSQLiteOk || !stmt) {
      RaiseSQLiteError("The integrity check could not run", kIntegrityCheckSQL);
    }
    const TSQLiteApi& api = Library_.Api();
    std::vector<std::string> findings;
    int rc = StepStatement(stmt);
    for (; rc == kSQLiteRow; rc = StepStatement(stmt)) {
      const unsigned char* text = api.column_text(stmt.Get(), 0);
      findings.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    if (rc != kSQLiteDone) RaiseSQLiteError("The integrity check failed", kIntegrityCheckSQL);
    SignalStatementDone(false);
    return findings;
  } catch (...) {
    LogCurrentException(kIntegrityCheckSQL);
    throw;
  }
}

}  // namespace tamsora::sqlite
