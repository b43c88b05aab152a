// TSQLiteStatementCache: a provider's small set of prepared statements kept between calls,
// keyed by their UTF-8 SQL text, so that a statement that runs again is not parsed again. A
// statement comes back reset and with its bindings cleared, so a cached statement holds no lock
// and no read transaction of the engine between calls. Each entry also keeps what the query
// routine worked out for its result columns (their mapping by declared type).
//
// Ownership: the cache owns the statements in it; Take hands one over to the caller, who gives
// it back with Give (or finalizes it). Clear finalizes them all and must run before the
// connection closes and before the library is released.
// Threads: used under its provider's lock only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_data_types.h"
#include "sqlite/sqlite_library.h"

namespace tamsora::sqlite {

// A result column as the statement last described it: its declared type (empty for none) and
// the mapping worked out for it (Mapped false: none yet). The engine may prepare a cached
// statement again after a schema change, so the declared type is compared at every use.
struct TStatementColumn {
  std::string DeclaredType;
  bool Mapped = false;
  TColumnMapping Mapping{};
};

struct TStatementEntry {
  std::string Sql8;
  sqlite3_stmt* Stmt = nullptr;
  std::vector<TStatementColumn> Columns;
  std::uint64_t MappingGeneration = 0;  // of the type mapping that Columns were worked out with
  std::uint64_t LastUse = 0;
};

class TSQLiteStatementCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  // The statements are reset and finalized through api, the table of the library they come
  // from (it outlives the cache).
  explicit TSQLiteStatementCache(const TSQLiteApi& api) : Api_(api) {}
  ~TSQLiteStatementCache() { Clear(); }
  TSQLiteStatementCache(const TSQLiteStatementCache&) = delete;
  TSQLiteStatementCache& operator=(const TSQLiteStatementCache&) = delete;

  // The entry of sql8, taken out of the cache; its Stmt is nil (and Sql8 is sql8) when the
  // cache has none.
  [[nodiscard]] TStatementEntry Take(std::string_view sql8);
  // Resets entry's statement, clears its bindings and keeps it, finalizing the least recently
  // used entry when the cache is full (or entry itself when the text is cached already).
  void Give(TStatementEntry&& entry) noexcept;
  // Finalizes every cached statement.
  void Clear() noexcept;

  [[nodiscard]] std::size_t Size() const { return Entries_.size(); }

 private:
  const TSQLiteApi& Api_;
  std::vector<TStatementEntry> Entries_;
  std::uint64_t Uses_ = 0;
};

}  // namespace tamsora::sqlite
