#include "sqlite/sqlite_statement_cache.h"

#include <algorithm>
#include <utility>

namespace tamsora::sqlite {

TStatementEntry TSQLiteStatementCache::Take(std::string_view sql8) {
  const auto found = std::find_if(Entries_.begin(), Entries_.end(),
                                  [sql8](const TStatementEntry& e) { return e.Sql8 == sql8; });
  if (found == Entries_.end()) {
    TStatementEntry entry;
    entry.Sql8 = sql8;
    return entry;
  }
  TStatementEntry entry = std::move(*found);
  *found = std::move(Entries_.back());
  Entries_.pop_back();
  return entry;
}

void TSQLiteStatementCache::Give(TStatementEntry&& entry) noexcept {
  if (entry.Stmt == nullptr) return;
  Api_.reset(entry.Stmt);  // its result repeats the last step's, known already
  Api_.clear_bindings(entry.Stmt);
  const bool cached =
      std::any_of(Entries_.begin(), Entries_.end(),
                  [&entry](const TStatementEntry& e) { return e.Sql8 == entry.Sql8; });
  if (cached) {
    Api_.finalize(entry.Stmt);
    return;
  }
  if (Entries_.size() >= kCapacity) {
    const auto oldest = std::min_element(
        Entries_.begin(), Entries_.end(),
        [](const TStatementEntry& a, const TStatementEntry& b) { return a.LastUse < b.LastUse; });
    Api_.finalize(oldest->Stmt);
    *oldest = std::move(Entries_.back());
    Entries_.pop_back();
  }
  entry.LastUse = ++Uses_;
  try {
    Entries_.push_back(std::move(entry));
  } catch (...) {
    Api_.finalize(entry.Stmt);  // no room: the statement is prepared again next time
  }
}

void TSQLiteStatementCache::Clear() noexcept {
  for (TStatementEntry& entry : Entries_) Api_.finalize(entry.Stmt);
  Entries_.clear();
}

}  // namespace tamsora::sqlite
