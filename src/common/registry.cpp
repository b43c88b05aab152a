/*
 * Keeps one process-wide lookup source behind a mutex and supplies an in-memory source backed by a
 * map of keys. Opening a key takes a shared reference to the installed source and remembers root
 * and subkey; reads then go through that reference, so installing another source does not disturb
 * a key already open. The in-memory source folds subkeys and value names both when storing and
 * when looking up, so the two sides meet on the same map key.
 */
#include "common/registry.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tamsora::common {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

// The installed source. Guarded so that installing and reading from different threads is safe;
// a lookup keeps its own reference for as long as its key is open.
std::mutex SourceLock;
std::shared_ptr<const TRegistrySource> Source;

}  // namespace

ERegistryException::~ERegistryException() = default;

TMemoryRegistry::TKey& TMemoryRegistry::KeyFor(TRegistryRoot root, const std::string& subKey) {
  // The subscript creates a missing key with RequiresWow64 false and no values, so only the
  // setters go through here.
  return Keys_[{root, Lower(subKey)}];
}

const TMemoryRegistry::TKey* TMemoryRegistry::FindKey(TRegistryRoot root,
                                                      const std::string& subKey) const {
  // Uses find, not the subscript: a lookup must not insert, or concurrent readers would change the
  // map.
  const auto found = Keys_.find({root, Lower(subKey)});
  return found != Keys_.end() ? &found->second : nullptr;
}

void TMemoryRegistry::SetString(TRegistryRoot root, const std::string& subKey,
                                const std::string& valueName, std::string value,
                                bool requiresWow64) {
  TKey& key = KeyFor(root, subKey);
  // The flag belongs to the whole key, so the latest SetString decides it for values stored
  // earlier too; SetInteger leaves it alone.
  key.RequiresWow64 = requiresWow64;
  key.Values[Lower(valueName)] = TValue{true, std::move(value)};
}

void TMemoryRegistry::SetInteger(TRegistryRoot root, const std::string& subKey,
                                 const std::string& valueName, std::uint32_t value) {
  // The number is kept as decimal text, but IsString false makes ReadString throw instead of
  // returning it.
  KeyFor(root, subKey).Values[Lower(valueName)] = TValue{false, std::to_string(value)};
}

bool TMemoryRegistry::KeyOpens(TRegistryRoot root, const std::string& subKey,
                               std::uint32_t access) const {
  if (root == TRegistryRoot::None) return false;
  const TKey* key = FindKey(root, subKey);
  if (key == nullptr) return false;
  // KEY_ALL_ACCESS alone (0xF003F) lacks bit 0x100, so a flagged key stays shut; with
  // KEY_WOW64_64KEY added the mask is 0xF013F and it opens.
  return !key->RequiresWow64 || (access & KEY_WOW64_64KEY) != 0;
}

std::optional<std::string> TMemoryRegistry::ReadString(TRegistryRoot root,
                                                       const std::string& subKey,
                                                       const std::string& valueName) const {
  const TKey* key = FindKey(root, subKey);
  if (key == nullptr) return std::nullopt;
  const auto value = key->Values.find(Lower(valueName));
  if (value == key->Values.end()) return std::nullopt;
  if (!value->second.IsString) {
    throw ERegistryException("Invalid data type for '" + valueName + "'");
  }
  return value->second.Text;
}

void SetRegistrySource(std::shared_ptr<const TRegistrySource> source) {
  const std::scoped_lock guard(SourceLock);
  Source = std::move(source);
}

std::shared_ptr<const TRegistrySource> GetRegistrySource() {
  const std::scoped_lock guard(SourceLock);
  return Source;
}

bool TRegistryKey::Open(TRegistryRoot root, const std::string& subKey, std::uint32_t access) {
  // Closing first means a failed Open leaves no earlier key readable.
  Close();
  auto source = GetRegistrySource();
  if (source == nullptr || !source->KeyOpens(root, subKey, access)) return false;
  Source_ = std::move(source);
  Root_ = root;
  SubKey_ = subKey;
  return true;
}

std::string TRegistryKey::ReadString(const std::string& name) const {
  if (Source_ == nullptr) return {};
  return Source_->ReadString(Root_, SubKey_, name).value_or(std::string());
}

void TRegistryKey::Close() {
  Source_.reset();
  Root_ = TRegistryRoot::None;
  SubKey_.clear();
}

}  // namespace tamsora::common
