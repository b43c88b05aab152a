// The bookkeeping of a connection's named prepared statements: which statement text (with the
// types of its parameters) is prepared under which name, in order of last use, at most
// Capacity() of them, and which texts have been run once already. It runs nothing itself: the
// provider prepares, runs and deallocates, and tells the cache. One object per connection
// session; not thread-safe (the provider uses it under its lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tamsora::postgres {

class TStatementCache {
 public:
  // The longest statement text kept: a longer one runs by its text every time.
  static constexpr std::size_t kLongestText = 64 * 1024;

  // capacity 0: nothing is ever prepared.
  explicit TStatementCache(std::size_t capacity) : Capacity_(capacity) {}

  std::size_t Capacity() const { return Capacity_; }
  // A new bound; the statements prepared so far are forgotten (see Clear).
  void SetCapacity(std::size_t capacity);

  // The key of a statement: its text and the types of its parameters (a prepared statement
  // fixes them).
  [[nodiscard]] static std::string KeyOf(std::string_view text, const unsigned int* types,
                                         std::size_t count);

  // The name key is prepared under (made the most recently used), or nil.
  [[nodiscard]] const std::string* Find(const std::string& key);
  // For a key that Find did not know: whether to prepare it now. True for a statement with
  // parameters and for a text seen once before (the first sighting is recorded, so a text run
  // once is never prepared); false when the cache is off or the text is longer than
  // kLongestText.
  [[nodiscard]] bool ShouldPrepare(const std::string& key, bool hasParameters);
  // A name no statement of this session has had (the server's names are per session).
  [[nodiscard]] std::string NewName();
  // Records key as prepared under name (the most recently used). Returns the name of the least
  // recently used statement when the cache is over its bound then: forgotten here, it is the
  // caller's to deallocate.
  [[nodiscard]] std::optional<std::string> Add(const std::string& key, std::string name);
  // Forgets every statement and every sighting (the session's statements are gone, or about to
  // be deallocated together). Names stay unique.
  void Clear();
  bool Empty() const { return Names_.empty(); }

 private:
  using TUseOrder = std::list<std::string>;  // keys, most recently used first
  struct TEntry {
    std::string Name;
    TUseOrder::iterator Use;
  };

  std::size_t Capacity_;
  TUseOrder UseOrder_;
  std::unordered_map<std::string, TEntry> Names_;
  // Hashes of the keys run once and not prepared; emptied when it reaches its bound.
  std::unordered_set<std::size_t> Seen_;
  std::uint64_t LastNumber_ = 0;
};

}  // namespace tamsora::postgres
