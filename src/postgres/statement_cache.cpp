/*
 * Keeps the names of prepared statements in a hash map and their keys in a list ordered by use,
 * each map entry holding an iterator to its list node. A caller asks Find first, then
 * ShouldPrepare, and after preparing under a NewName calls Add. Map and list have to change
 * together, or an entry's iterator would dangle.
 */
#include "postgres/statement_cache.h"

#include <functional>
#include <utility>

namespace tamsora::postgres {

namespace {

// Sightings kept per cached statement: enough to see a text run again among many others run
// once, few enough to stay small.
constexpr std::size_t kSightingsPerStatement = 16;

}  // namespace

void TStatementCache::SetCapacity(std::size_t capacity) {
  Capacity_ = capacity;
  Clear();
}

std::string TStatementCache::KeyOf(std::string_view text, const unsigned int* types,
                                   std::size_t count) {
  std::string key;
  key.reserve(text.size() + 1 + count * sizeof(unsigned int));
  key.append(text);
  key.push_back('\0');  // a statement text holds no zero byte: the types start after it
  key.append(reinterpret_cast<const char*>(types), count * sizeof(unsigned int));
  return key;
}

const std::string* TStatementCache::Find(const std::string& key) {
  const auto found = Names_.find(key);
  if (found == Names_.end()) return nullptr;
  // splice moves the node without copying it, so the iterator stored in the entry stays valid.
  UseOrder_.splice(UseOrder_.begin(), UseOrder_, found->second.Use);
  return &found->second.Name;
}

bool TStatementCache::ShouldPrepare(const std::string& key, bool hasParameters) {
  if (Capacity_ == 0 || key.size() > kLongestText) return false;
  if (hasParameters) return true;
  const std::size_t hash = std::hash<std::string>{}(key);
  if (Seen_.erase(hash) > 0) return true;
  // With a capacity of 10 the set is emptied at 160 hashes. A hash collision only gets a text
  // prepared at its first run.
  if (Seen_.size() >= Capacity_ * kSightingsPerStatement) Seen_.clear();
  Seen_.insert(hash);
  return false;
}

std::string TStatementCache::NewName() { return "tamsora_" + std::to_string(++LastNumber_); }

// key must not be in the cache yet: its earlier node would stay behind in the list.
std::optional<std::string> TStatementCache::Add(const std::string& key, std::string name) {
  UseOrder_.push_front(key);
  Names_.insert_or_assign(key, TEntry{std::move(name), UseOrder_.begin()});
  if (Names_.size() <= Capacity_) return std::nullopt;
  const auto oldest = Names_.find(UseOrder_.back());
  std::string evicted = std::move(oldest->second.Name);
  Names_.erase(oldest);
  UseOrder_.pop_back();
  return evicted;
}

void TStatementCache::Clear() {
  Names_.clear();
  UseOrder_.clear();
  Seen_.clear();
}

}  // namespace tamsora::postgres
