// Building blocks of query execution: the statement handle that finalizes itself (or goes back
// to its cache) and the text that pages a query. Used under the provider's lock by one thread
// at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_statement_cache.h"

namespace tamsora::sqlite {

// A prepared statement used in one call: finalized when the handle is destroyed, or given
// back to the statement cache it came from (or was prepared for). Holds nothing until a
// statement is taken from the cache or prepared. Not copyable or movable: it lives in one call.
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
    TStatementEntry* cached = Cache_->Take(sql8, &Sql8Hash_);
    if (cached == nullptr) {
      HashedSql8_ = sql8;
      return false;
    }
    Entry_ = cached;
    return true;
  }
  // sqlite3_prepare_v2 of sql8 (read up to its first zero byte), finalizing any earlier own
  // statement first; the engine's result code. The tail is not used. sql8 must stay valid
  // while this handle holds the statement: the cache copies it only when it keeps the
  // statement. Precondition: no statement is borrowed.
  int Prepare(sqlite3* db, std::string_view sql8) {
    if (Own_) {
      Finalize();
    } else {
      Own_.emplace();
    }
    Entry_ = &*Own_;
    Sql8_ = sql8;
    if (sql8.data() != HashedSql8_.data() || sql8.size() != HashedSql8_.size()) Sql8Hash_.reset();
    if (sql8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return kSQLiteTooBig;
    }
    const char* tail = nullptr;
    // A nil text is a misuse to the engine; an empty one prepares no statement.
    const char* text = sql8.data() != nullptr ? sql8.data() : "";
    return Api_.prepare_v2(db, text, static_cast<int>(sql8.size()), &Own_->Stmt, &tail);
  }
  sqlite3_stmt* Get() const { return Entry_ != nullptr ? Entry_->Stmt : nullptr; }
  // True while the statement is one borrowed from the cache (and goes back to it).
  [[nodiscard]] bool Borrowed() const { return Entry_ != nullptr && (!Own_ || Entry_ != &*Own_); }
  explicit operator bool() const { return Get() != nullptr; }
  const TSQLiteApi& Api() const { return Api_; }
  // The statement's cache entry: what the query routine keeps about its columns.
  // Precondition: a statement was taken or prepared.
  TStatementEntry& Entry() { return *Entry_; }

 private:
  // Finalizes an own statement (a borrowed one stays the cache's).
  void Finalize() noexcept {
    if (Own_->Stmt != nullptr) {
      Api_.finalize(Own_->Stmt);
      Own_->Stmt = nullptr;
    }
  }
  // Gives a borrowed statement back, hands an own one to the cache, or finalizes it.
  void Release() noexcept {
    if (Entry_ == nullptr) return;
    if (Borrowed()) {
      Cache_->Give(*Entry_);
    } else if (Cache_ != nullptr && Own_->Stmt != nullptr) {
      Cache_->Keep(std::move(*Own_), Sql8_, Sql8Hash_);
    } else {
      Finalize();
    }
    Own_.reset();
    Entry_ = nullptr;
  }

  const TSQLiteApi& Api_;
  TSQLiteStatementCache* Cache_;
  std::optional<TStatementEntry> Own_;  // the statement prepared here, if any
  std::string_view Sql8_;               // its text (the caller's)
  // The cache's hash of the text TakeCached missed, kept for Keep while Sql8_ is that text.
  std::optional<std::size_t> Sql8Hash_;
  std::string_view HashedSql8_;
  TStatementEntry* Entry_ = nullptr;  // Own_, or the cache's entry while borrowed; nil: none
};

// "Select * from (" CR LF S CR LF ") limit " limit "," size ";" where S is sql without bytes up
// to 32 at both ends and without one trailing ";".
std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size);

}  // namespace tamsora::sqlite
