// Building blocks of query execution: the statement handle that finalizes itself and the text
// that pages a query. Used under the provider's lock by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlite/sqlite_library.h"

namespace tamsora::sqlite {

// A prepared statement, finalized when the handle is destroyed or reset. Holds nothing while
// the text had no statement. Not copyable or movable: it lives in one call.
class TSQLiteStatement {
 public:
  explicit TSQLiteStatement(const TSQLiteApi& api) : Api_(api) {}
  ~TSQLiteStatement() { Finalize(); }
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
  TSQLiteStatement(TSQLiteStatement&&) = delete;
  TSQLiteStatement& operator=(TSQLiteStatement&&) = delete;

  // sqlite3_prepare_v2 of sql8 (read up to its terminating zero), finalizing any earlier
  // statement first; the engine's result code. The tail is not used.
  int Prepare(sqlite3* db, const std::string& sql8) {
    Finalize();
    const char* tail = nullptr;
    return Api_.prepare_v2(db, sql8.c_str(), -1, &Stmt_, &tail);
  }
  void Finalize() noexcept {
    if (Stmt_ != nullptr) {
      Api_.finalize(Stmt_);
      Stmt_ = nullptr;
    }
  }
  sqlite3_stmt* Get() const { return Stmt_; }
  explicit operator bool() const { return Stmt_ != nullptr; }
  const TSQLiteApi& Api() const { return Api_; }

 private:
  const TSQLiteApi& Api_;
  sqlite3_stmt* Stmt_ = nullptr;
};

// "Select * from (" CR LF S CR LF ") limit " limit "," size ";" where S is sql without bytes up
// to 32 at both ends and without one trailing ";".
std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size);

}  // namespace tamsora::sqlite
