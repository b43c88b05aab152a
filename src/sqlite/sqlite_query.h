// Building blocks of query execution: the statement handle that finalizes itself (or goes back
// to its cache) and the text that pages a query. Used under the provider's lock by one thread
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_statement_cache.h"

namespace tamsora::sqlite {

// A prepared statement used in one call: finalized when the handle is destroyed, or given
// back to the statement cache it came from (or was prepared for). Holds nothing while the text
// had no statement. Not copyable or movable: it lives in one call.
class TSQLiteStatement {
 public:
  explicit TSQLiteStatement(const TSQLiteApi& api, TSQLiteStatementCache* cache = nullptr)
      : Api_(api), Cache_(cache) {}
  ~TSQLiteStatement() { Release(); }
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
  TSQLiteStatement(TSQLiteStatement&&) = delete;
  TSQLiteStatement& operator=(TSQLiteStatement&&) = delete;

  // With a cache: takes the cached statement of sql8; true when there was one.
  bool TakeCached(const std::string& sql8) {
    if (Cache_ == nullptr) return false;
    Release();
    Entry_ = Cache_->Take(sql8);
    return Entry_.Stmt != nullptr;
  }
  // sqlite3_prepare_v2 of sql8 (read up to its terminating zero), finalizing any earlier
  // statement first; the engine's result code. The tail is not used.
  int Prepare(sqlite3* db, const std::string& sql8) {
    Finalize();
    if (Cache_ != nullptr && Entry_.Sql8 != sql8) Entry_.Sql8 = sql8;
    const char* tail = nullptr;
    return Api_.prepare_v2(db, sql8.c_str(), -1, &Entry_.Stmt, &tail);
  }
  void Finalize() noexcept {
    if (Entry_.Stmt != nullptr) {
      Api_.finalize(Entry_.Stmt);
      Entry_.Stmt = nullptr;
    }
    Entry_.Columns.clear();
  }
  sqlite3_stmt* Get() const { return Entry_.Stmt; }
  explicit operator bool() const { return Entry_.Stmt != nullptr; }
  const TSQLiteApi& Api() const { return Api_; }
  // The statement's cache entry: what the query routine keeps about its columns.
  TStatementEntry& Entry() { return Entry_; }

 private:
  void Release() noexcept {
    if (Cache_ != nullptr && Entry_.Stmt != nullptr) {
      Cache_->Give(std::move(Entry_));
      Entry_ = TStatementEntry();
    } else {
      Finalize();
    }
  }

  const TSQLiteApi& Api_;
  TSQLiteStatementCache* Cache_;
  TStatementEntry Entry_;
};

// "Select * from (" CR LF S CR LF ") limit " limit "," size ";" where S is sql without bytes up
// to 32 at both ends and without one trailing ";".
std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size);

}  // namespace tamsora::sqlite
