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

  // With a cache: borrows the cached statement of sql8; true when there was one.
  bool TakeCached(std::string_view sql8) {
    if (Cache_ == nullptr) return false;
    Release();
    TStatementEntry* cached = Cache_->Take(sql8);
    if (cached == nullptr) return false;
    Entry_ = cached;
    return true;
  }
  // sqlite3_prepare_v2 of sql8 (read up to its first zero byte, as a zero-terminated copy),
  // finalizing any earlier own statement first; the engine's result code. The tail is not used.
  // Precondition: no statement is borrowed.
  int Prepare(sqlite3* db, std::string_view sql8) {
    Finalize();
    if (Own_.Sql8 != sql8) Own_.Sql8 = sql8;
    Own_.Sql8Hash = StatementTextHash(Own_.Sql8);
    const char* tail = nullptr;
    return Api_.prepare_v2(db, Own_.Sql8.c_str(), -1, &Own_.Stmt, &tail);
  }
  // Finalizes an own statement (a borrowed one stays the cache's).
  void Finalize() noexcept {
    if (Own_.Stmt != nullptr) {
      Api_.finalize(Own_.Stmt);
      Own_.Stmt = nullptr;
    }
    Own_.Columns.clear();
  }
  sqlite3_stmt* Get() const { return Entry_->Stmt; }
  explicit operator bool() const { return Entry_->Stmt != nullptr; }
  const TSQLiteApi& Api() const { return Api_; }
  // The statement's cache entry: what the query routine keeps about its columns.
  TStatementEntry& Entry() { return *Entry_; }

 private:
  // Gives a borrowed statement back, hands an own one to the cache, or finalizes it.
  void Release() noexcept {
    if (Entry_ != &Own_) {
      Cache_->Give(*Entry_);
      Entry_ = &Own_;
    } else if (Cache_ != nullptr && Own_.Stmt != nullptr) {
      Cache_->Keep(std::move(Own_));
      Own_ = TStatementEntry();
    } else {
      Finalize();
    }
  }

  const TSQLiteApi& Api_;
  TSQLiteStatementCache* Cache_;
  TStatementEntry Own_;
  TStatementEntry* Entry_ = &Own_;  // Own_, or the cache's entry while borrowed
};

// "Select * from (" CR LF S CR LF ") limit " limit "," size ";" where S is sql without bytes up
// to 32 at both ends and without one trailing ";".
std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size);

}  // namespace tamsora::sqlite
