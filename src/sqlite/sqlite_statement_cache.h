// TSQLiteStatementCache: a provider's small set of prepared statements kept between calls,
// keyed by their UTF-8 SQL text, so that a statement that runs again is not parsed again. A
// statement comes back reset and with its bindings cleared, so a cached statement holds no lock
// and no read transaction of the engine between calls. Each entry also keeps what the query
// routine worked out for its result columns (their mapping by declared type).
//
// A text is cached from its second run on: the first time Keep only remembers its hash (among
// the last few texts seen) and finalizes the statement, so texts that never come back (literal
// values written into the SQL) do not push out reused statements nor keep engine memory alive.
//
// Ownership: the cache owns the statements in it; Take lends one to the caller, who gives it
// back with Give; Keep takes over a statement the caller prepared. Clear finalizes them all and
// must run (with none lent out) before the connection closes and before the library is
// released.
// Threads: used under its provider's lock only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  std::string Sql8;          // the text of a cached statement (empty for one not cached)
  std::size_t Sql8Hash = 0;  // StatementTextHash(Sql8), set with it
  sqlite3_stmt* Stmt = nullptr;
  std::vector<TStatementColumn> Columns;
  std::uint64_t MappingGeneration = 0;  // of the type mapping that Columns were worked out with
  std::uint64_t LastUse = 0;
  bool InUse = false;  // taken from the cache and not given back yet
};

// The hash by which cached texts are told apart before their bytes are compared.
[[nodiscard]] inline std::size_t StatementTextHash(std::string_view sql8) noexcept {
  return std::hash<std::string_view>{}(sql8);
}

class TSQLiteStatementCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  // The statements are reset and finalized through api, the table of the library they come
  // from (it outlives the cache).
  explicit TSQLiteStatementCache(const TSQLiteApi& api) : Api_(api) {}
  ~TSQLiteStatementCache() { Clear(); }
  TSQLiteStatementCache(const TSQLiteStatementCache&) = delete;
  TSQLiteStatementCache& operator=(const TSQLiteStatementCache&) = delete;

  // The cached entry of sql8, now in use (it stays where it is); nil when there is none that is
  // not in use. With hash given, a miss stores StatementTextHash(sql8) there (for Keep).
  [[nodiscard, gnu::hot]] TStatementEntry* Take(std::string_view sql8,
                                                std::optional<std::size_t>* hash = nullptr);
  // Gives back an entry of Take: its statement is reset and its bindings cleared.
  [[gnu::hot]] void Give(TStatementEntry& entry) noexcept;
  // Keeps a statement prepared outside the cache from the text sql8, reset and with its
  // bindings cleared, in a free slot or in place of the least recently used entry not in use,
  // when its text was seen by Keep recently (the text is copied then); finalizes it instead
  // (remembering the text) when the text is new, no slot can take it or its text is cached
  // already. hash, when given, is StatementTextHash(sql8).
  void Keep(TStatementEntry&& entry, std::string_view sql8,
            std::optional<std::size_t> hash = std::nullopt) noexcept;
  // Finalizes every cached statement and forgets the texts seen.
  void Clear() noexcept;

  [[nodiscard]] std::size_t Size() const;

 private:
  // Finalizes a statement that Keep does not keep.
  void Discard(TStatementEntry& entry) const noexcept {
    Api_.finalize(entry.Stmt);
    entry.Stmt = nullptr;
  }
  void Rest(sqlite3_stmt* stmt) const noexcept {
    Api_.reset(stmt);  // its result repeats the last step's, known already
    Api_.clear_bindings(stmt);
  }

  [[nodiscard]] static bool Matches(const TStatementEntry& slot, std::string_view sql8) {
    return slot.Stmt != nullptr && !slot.InUse && slot.Sql8 == sql8;
  }
  [[nodiscard]] static bool Matches(const TStatementEntry& slot, std::string_view sql8,
                                    std::size_t hash) {
    return slot.Sql8Hash == hash && Matches(slot, sql8);
  }
  // True when hash is among the recently seen texts' hashes; otherwise remembers it in place of
  // the oldest one and returns false.
  [[nodiscard]] bool SeenBefore(std::size_t hash) noexcept;
  TStatementEntry* Lend(TStatementEntry& slot) {
    slot.InUse = true;
    slot.LastUse = ++Uses_;
    LastTaken_ = &slot;
    return &slot;
  }

  const TSQLiteApi& Api_;
  std::array<TStatementEntry, kCapacity> Slots_;
  std::uint64_t Uses_ = 0;
  // Hashes of texts Keep finalized on their first run, the oldest replaced first. A hash that
  // two texts share only lets the second one be cached on its first run.
  static constexpr std::size_t kSeenCapacity = 2 * kCapacity;
  std::array<std::size_t, kSeenCapacity> SeenHashes_{};
  std::size_t SeenCount_ = 0;  // filled entries of SeenHashes_
  std::size_t NextSeen_ = 0;   // the entry replaced next
  // The slot lent out last: a statement run over and over is found without a scan. Only a
  // hint: the slot is matched as any other.
  TStatementEntry* LastTaken_ = &Slots_[0];
};

}  // namespace tamsora::sqlite
