#include "sqlite/journal_mode.h"

#include "sqlite/sqlite_result_text.h"
#include "sqlite/statement_text.h"

namespace tamsora::sqlite {

namespace {

// sqlite3_exec's row callback: keeps the first column of the pragma's one row.
int KeepMode(void* mode, int columns, char** values, char**) {
  if (columns > 0 && values[0] != nullptr) *static_cast<std::string*>(mode) = values[0];
  return 0;
}

}  // namespace

std::string ApplyWriteAheadLog(const TSQLiteApi& api, sqlite3* db, int waitMilliseconds) {
  std::string mode;
  char* engineMessage = nullptr;
  api.busy_timeout(db, waitMilliseconds);
  const int rc = api.exec(db, "PRAGMA journal_mode=WAL", &KeepMode, &mode, &engineMessage);
  api.busy_timeout(db, 0);  // the module keeps no busy handler on its connections
  if (rc != kSQLiteOk) {
    std::string reason = "the engine refused it with error [";
    reason += std::to_string(rc);
    reason += "]: ";
    reason += SQLiteResultText(rc);
    if (engineMessage != nullptr) {
      reason += " (";
      reason += SQLForMessage(engineMessage);
      reason += ')';
      api.free(engineMessage);
    }
    return reason;
  }
  if (mode == "wal") return {};
  return "the engine keeps the database in journal mode \"" + SQLForMessage(mode) + "\"";
}

}  // namespace tamsora::sqlite
