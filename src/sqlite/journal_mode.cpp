#include "sqlite/journal_mode.h"

#include <filesystem>
#include <system_error>

#include "sqlite/sqlite_result_text.h"
#include "sqlite/statement_text.h"

namespace tamsora::sqlite {

namespace {

// sqlite3_exec's row callback: keeps the first column of a row.
int KeepMode(void* mode, int columns, char** values, char**) {
  if (columns > 0 && values[0] != nullptr) *static_cast<std::string*>(mode) = values[0];
  return 0;
}

// Runs sql on db (mode, when given, keeps the first column of its row); "" when it succeeded, else
// what the engine said, after intro.
std::string EngineRefusal(const TSQLiteApi& api, sqlite3* db, const char* sql, std::string* mode,
                          const char* intro) {
  char* engineMessage = nullptr;
  const int rc = api.exec(db, sql, mode != nullptr ? &KeepMode : nullptr, mode, &engineMessage);
  if (rc == kSQLiteOk) return {};
  std::string reason = intro;
  reason += " with error [";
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

}  // namespace

std::string ApplyWriteAheadLog(const TSQLiteApi& api, sqlite3* db, int waitMilliseconds,
                               int busyTimeout) {
  std::string mode;
  api.busy_timeout(db, waitMilliseconds);
  std::string refusal =
      EngineRefusal(api, db, "PRAGMA journal_mode=WAL", &mode, "the engine refused it");
  // A file just converted opens its log and the log's index at the next read: a file system
  // without shared memory shows here, not in the pragma.
  if (refusal.empty() && mode == "wal") {
    refusal = EngineRefusal(api, db, "SELECT count(*) FROM sqlite_master", nullptr,
                            "the engine cannot read through the log");
  }
  api.busy_timeout(db, busyTimeout);  // the connection's own wait again
  if (!refusal.empty() || mode == "wal") return refusal;
  return "the engine keeps the database in journal mode \"" + SQLForMessage(mode) + "\"";
}

std::string PlantedLogLink(const std::string& name8) {
  if (name8.empty()) return {};
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string name = name8 + suffix;
    std::error_code unknown;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(name, unknown))) return name;
  }
  return {};
}

}  // namespace tamsora::sqlite
