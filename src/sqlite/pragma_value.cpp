#include "sqlite/pragma_value.h"

#include <memory>

namespace tamsora::sqlite {

std::optional<std::string> ReadPragma(const TSQLiteApi& api, sqlite3* db, std::string_view pragma) {
  const std::string sql = "PRAGMA " + std::string(pragma);
  sqlite3_stmt* raw = nullptr;
  if (api.prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != kSQLiteOk || raw == nullptr) {
    return std::nullopt;
  }
  const auto finalize = [&api](sqlite3_stmt* stmt) { api.finalize(stmt); };
  // Finalizes the statement on every return below.
  const std::unique_ptr<sqlite3_stmt, decltype(finalize)> stmt(raw, finalize);
  if (api.step(stmt.get()) != kSQLiteRow) return std::nullopt;
  const unsigned char* text = api.column_text(stmt.get(), 0);
  if (text == nullptr) return std::nullopt;
  // Copied here because the engine's text dies with the statement.
  return std::string(reinterpret_cast<const char*>(text));
}

}  // namespace tamsora::sqlite
