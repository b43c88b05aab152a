#include "common/hash_list.h"

#include <cstring>
#include <limits>
#include <new>

#include "common/fast_routines.h"
#include "common/string_utils.h"
#include "tamsora/exceptions.h"

namespace tamsora::common {

namespace {

// The bytes of one slot of the item array, which holds pointers to entries.
constexpr std::size_t kItemSize = sizeof(THashEntry*);  // NOLINT(bugprone-sizeof-expression)

static_assert(sizeof(THashEntry) == 32, "the key length lives in the alignment gap");

// The list grows at 70 percent load: 97 buckets give a threshold of 67. One bucket gives 0, so
// such a list grows on its first insertion. The product is formed in 64 bits so that it cannot
// overflow.
std::uint32_t ThresholdOf(std::uint32_t bucketCount) {
  return static_cast<std::uint32_t>(std::uint64_t{bucketCount} * 7 / 10);
}

// The smallest table prime above bucketCount (97 below 97); bucketCount itself past the last.
std::uint32_t NextBucketCount(std::uint32_t bucketCount) {
  for (std::uint32_t prime : kBucketPrimes) {
    if (prime > bucketCount) return prime;
  }
  // Returning the same count tells Grow to stop; from then on the chains simply get longer.
  return bucketCount;
}

// The view borrows the entry's key, so it lasts no longer than the entry or, for a key that was
// not copied, the caller's buffer.
std::string_view KeyOf(const THashEntry* entry) { return {entry->Key, entry->KeyLength}; }

// The inline area that follows the entry header.
char* InlineArea(THashEntry* entry) { return reinterpret_cast<char*>(entry + 1); }

// The first entry of the chain from head with hash and a key that list finds equal to key.
// Called with the most derived list type known, so that final HashKey/SameKey need no dispatch.
template <class List>
THashEntry* FirstMatch(const List& list, THashEntry* head, std::uint32_t hash,
                       std::string_view key) {
  for (THashEntry* entry = head; entry != nullptr; entry = entry->Next) {
    // Comparing the stored hashes first spares the key comparison for most entries that merely
    // share a bucket.
    if (entry->Hash == hash && list.SameKey(KeyOf(entry), key)) return entry;
  }
  return nullptr;
}

}  // namespace

// ---- TAbstractHashList ----

TAbstractHashList::TAbstractHashList(std::uint32_t initialBucketCount)
    : Buckets_(initialBucketCount == 0 ? 1 : initialBucketCount, nullptr),
      BucketCount_(initialBucketCount == 0 ? 1 : initialBucketCount),
      GrowThreshold_(ThresholdOf(BucketCount_)) {}

// Virtual calls no longer reach derived classes here, so values would meet the empty FreeValue
// below. Derived classes that release values have already emptied the list by now, and this call
// then returns at once.
TAbstractHashList::~TAbstractHashList() { TAbstractHashList::Clear(); }

// By default values belong to the caller; inline copies vanish with the entry's block.
void TAbstractHashList::FreeValue(void*) {}

void TAbstractHashList::Clear() {
  if (Count_ == 0) return;
  // Detach everything first, so that value releases see an empty, consistent list.
  THashEntry* all = nullptr;
  // The entries are rechained through their own Next fields, so detaching needs no memory and
  // cannot fail.
  for (THashEntry*& head : Buckets_) {
    while (head != nullptr) {
      THashEntry* entry = head;
      head = entry->Next;
      entry->Next = all;
      all = entry;
    }
  }
  Count_ = 0;
  Items_.reset();
  Capacity_ = 0;
  // The chain hangs on a local variable, so a value release that uses this list cannot disturb the
  // walk.
  while (all != nullptr) {
    THashEntry* entry = all;
    all = entry->Next;
    ReleaseEntry(entry);
  }
}

THashEntry* TAbstractHashList::FindEntry(std::string_view key) const {
  const std::uint32_t hash = HashKey(key);
  return FirstMatch(*this, ChainOf(hash), hash, key);
}

THashEntry* TAbstractHashList::Find(const char* key) const {
  if (key == nullptr) return nullptr;
  return FindEntry(std::string_view(key, StrLen(key)));
}

THashEntry* TAbstractHashList::Find(std::string_view key) const { return FindEntry(key); }

// Null means either that the key is missing or that its stored value is null; Find tells the two
// apart.
void* TAbstractHashList::FindValue(const char* key) const {
  THashEntry* entry = Find(key);
  return entry != nullptr ? entry->Value : nullptr;
}

// keyLen is only a flag: any nonzero value copies the whole key up to its zero byte. With 0 the
// entry keeps the caller's pointer, and that buffer must stay unchanged for as long as the entry
// lives. index is the wanted position on entry and receives the real one, or -1 when nothing was
// added.
THashEntry* TAbstractHashList::Add(const char* key, void* value, std::int32_t& index,
                                   std::size_t keyLen, std::size_t valueLen) {
  if (key == nullptr) {
    index = -1;
    return nullptr;
  }
  const std::string_view text(key, StrLen(key));
  return AddEntry(text, keyLen != 0, value, index, valueLen);
}

// The key is always copied, so the caller's view may refer to a temporary.
THashEntry* TAbstractHashList::AddKey(std::string_view key, void* value, std::int32_t& index,
                                      std::size_t valueLen) {
  return AddEntry(key, true, value, index, valueLen);
}

// An index equal to Count_ appends. The final position stays in the local parameter, so a caller
// learns of a refused key only from the null result.
THashEntry* TAbstractHashList::InsertAt(std::int32_t index, const char* key, void* value,
                                        std::size_t keyLen, std::size_t valueLen) {
  if (index < 0 || index > Count_) throw EListError::OutOfBounds(index);
  return Add(key, value, index, keyLen, valueLen);
}

void TAbstractHashList::Grow() {
  const std::uint32_t newCount = NextBucketCount(BucketCount_);
  if (newCount == BucketCount_) return;
  // The new buckets are allocated before any entry moves, so running out of memory leaves the list
  // as it was.
  std::vector<THashEntry*> buckets(newCount, nullptr);
  for (THashEntry* head : Buckets_) {
    while (head != nullptr) {
      THashEntry* entry = head;
      head = entry->Next;
      // The stored hash is reused, so no key is read again. Entries stay at their addresses, and
      // pointers to them and the order array remain valid.
      THashEntry*& target = buckets[entry->Hash % newCount];
      // Pushing at the head reverses entries that stay in one chain, so among accepted duplicates
      // a different one may be found first after growth.
      entry->Next = target;
      target = entry;
    }
  }
  Buckets_.swap(buckets);
  BucketCount_ = newCount;
  GrowThreshold_ = ThresholdOf(newCount);
}

bool TAbstractHashList::ExtendItems() {
  const std::int64_t delta = Capacity_ > 64 ? Capacity_ / 4 : (Capacity_ > 8 ? 16 : 4);
  const std::int64_t newCapacity = Capacity_ + delta;
  if (newCapacity > std::numeric_limits<std::int32_t>::max()) return false;
  try {
    std::unique_ptr<THashEntry*[]> items(new THashEntry*[static_cast<std::size_t>(newCapacity)]);
    Move(Items_.get(), items.get(), static_cast<std::size_t>(Count_) * kItemSize);
    Items_ = std::move(items);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Capacity_ = static_cast<std::int32_t>(newCapacity);
  return true;
}

THashEntry* TAbstractHashList::AddEntry(std::string_view key, bool copyKey, const void* value,
                                        std::int32_t& index, std::size_t valueLen) {
  if (key.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Exception("The key is too long for the list");
  }
  // The block holds the entry, both copies and their zero bytes: a size past the address space
  // cannot be allocated (and must not wrap around to a small block).
  if (valueLen > std::numeric_limits<std::size_t>::max() - sizeof(THashEntry) - key.size() - 2) {
    throw std::bad_alloc();
  }
  if (static_cast<std::uint32_t>(Count_) >= GrowThreshold_) Grow();
  const std::uint32_t hash = HashKey(key);
  THashEntry*& head = Buckets_[hash % BucketCount_];
  if (Duplicates_ != dupAccept && FirstMatch(*this, head, hash, key) != nullptr) {
    if (Duplicates_ == dupError) throw Exception("The key is not unique in the list");
    index = -1;
    return nullptr;
  }
  // An empty key has nothing to copy: it points at the block's own zero byte.
  const std::size_t keyCopy = copyKey || key.empty() ? key.size() + 1 : 0;
  const std::size_t valueCopy = valueLen != 0 ? valueLen + 1 : 0;
  const std::size_t size = sizeof(THashEntry) + keyCopy + valueCopy;
  auto* entry = static_cast<THashEntry*>(::operator new(size));
  std::memset(entry, 0, size);
  char* area = InlineArea(entry);
  if (keyCopy != 0) {
    Move(key.data(), area, key.size());
    entry->Key = area;
  } else {
    entry->Key = key.data();
  }
  if (valueCopy != 0) {
    Move(value, area + keyCopy, valueLen);
    entry->Value = area + keyCopy;
  } else {
    entry->Value = const_cast<void*>(value);
  }
  entry->Hash = hash;
  entry->KeyLength = static_cast<std::uint32_t>(key.size());
  entry->Next = head;
  head = entry;

  if (KeepOrder_) {
    if (Count_ == Capacity_ && !ExtendItems()) {
      head = entry->Next;
      ::operator delete(entry);
      index = -1;
      return nullptr;
    }
    if (index >= 0 && index < Count_) {
      Move(&Items_[static_cast<std::size_t>(index)], &Items_[static_cast<std::size_t>(index) + 1],
           static_cast<std::size_t>(Count_ - index) * kItemSize);
      Items_[static_cast<std::size_t>(index)] = entry;
    } else {
      Items_[static_cast<std::size_t>(Count_)] = entry;
      index = Count_;
    }
  }
  ++Count_;
  return entry;
}

void TAbstractHashList::Unlink(THashEntry* entry) {
  // The entry must be in the list, since the walk has no test for the end of the chain.
  THashEntry** link = &Buckets_[entry->Hash % BucketCount_];
  while (*link != entry) link = &(*link)->Next;
  *link = entry->Next;
}

void TAbstractHashList::DropEntry(THashEntry* entry, std::int32_t knownIndex) {
  Unlink(entry);
  if (KeepOrder_) {
    std::int32_t position = knownIndex;
    if (position < 0 || position >= Count_ || Items_[static_cast<std::size_t>(position)] != entry) {
      position = 0;
      while (position < Count_ && Items_[static_cast<std::size_t>(position)] != entry) ++position;
    }
    if (position < Count_) {
      Move(&Items_[static_cast<std::size_t>(position) + 1],
           &Items_[static_cast<std::size_t>(position)],
           static_cast<std::size_t>(Count_ - position - 1) * kItemSize);
    }
  }
  --Count_;
  ReleaseEntry(entry);
}

void TAbstractHashList::ReleaseEntry(THashEntry* entry) noexcept {
  // Null values are skipped, so overrides of FreeValue need no null check.
  if (entry->Value != nullptr) {
    try {
      // From the base destructor this is the base's no-op on purpose: lists that hold values
      // release them in their own destructors (see hash_list.h).
      // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall)
      FreeValue(entry->Value);
    } catch (...) {  // a failing value release must not keep the entry alive
    }
  }
  ::operator delete(entry);
}

void TAbstractHashList::Remove(const char* key, std::int32_t index) {
  if (key == nullptr) return;
  RemoveKey(std::string_view(key, StrLen(key)), index);
}

// Among duplicates the first match in the chain goes; index only speeds up finding its place and
// does not choose the entry.
void TAbstractHashList::RemoveKey(std::string_view key, std::int32_t index) {
  THashEntry* entry = FindEntry(key);
  if (entry != nullptr) DropEntry(entry, index);
}

void TAbstractHashList::Delete(std::int32_t index) { DropEntry(GetItem(index), index); }

THashEntry* TAbstractHashList::FindValueEntry(std::string_view key, const void* value) const {
  const std::uint32_t hash = HashKey(key);
  for (THashEntry* entry = ChainOf(hash); entry != nullptr; entry = entry->Next) {
    // The value is compared by address, which singles out one entry among equal keys.
    if (entry->Value == value && entry->Hash == hash && SameKey(KeyOf(entry), key)) return entry;
  }
  return nullptr;
}

// This walks the ordered items, so its cost rises with the count, and it gives -1 for a list that
// keeps no order.
std::int32_t TAbstractHashList::IndexOf(const char* key) const {
  if (key == nullptr || !KeepOrder_) return -1;
  const std::string_view text(key, StrLen(key));
  for (std::int32_t i = 0; i < Count_; ++i) {
    if (SameKey(KeyOf(Items_[static_cast<std::size_t>(i)]), text)) return i;
  }
  return -1;
}

THashEntry* TAbstractHashList::GetItem(std::int32_t index) const {
  // A list without order has no positions, so any index is out of bounds there.
  if (index < 0 || index >= Count_ || !KeepOrder_) throw EListError::OutOfBounds(index);
  return Items_[static_cast<std::size_t>(index)];
}

TAMSORA_REGISTER_CLASS(TAbstractHashList, "Tamsora_Common_HashList")

// ---- TStringKeyHashList ----

TStringKeyHashList::TStringKeyHashList(std::uint32_t initialBucketCount)
    : TAbstractHashList(initialBucketCount) {}

// For "ab" the case-sensitive hash is 97 * 33 + 98 = 3299, and the folded one is 65 * 33 + 66 =
// 2211. Overflow wraps harmlessly. Entries keep their hash, so changing CaseSensitive_ requires an
// empty list or new hashes.
std::uint32_t TStringKeyHashList::HashKey(std::string_view key) const {
  std::uint32_t hash = 0;
  if (CaseSensitive_) {
    for (char c : key) hash = hash * 33 + static_cast<unsigned char>(c);
  } else {
    for (char c : key) hash = hash * 33 + AsciiUpper(c);
  }
  return hash;
}

bool TStringKeyHashList::SameKey(std::string_view a, std::string_view b) const {
  if (CaseSensitive_) return a == b;
  return TextEqualsNoCase(a, b);
}

THashEntry* TStringKeyHashList::Add(std::string_view key, void* value, std::int32_t& index,
                                    std::size_t valueLen) {
  return AddKey(key, value, index, valueLen);
}

THashEntry* TStringKeyHashList::InsertAt(std::int32_t index, std::string_view key, void* value,
                                         std::size_t valueLen) {
  if (index < 0 || index > Count()) throw EListError::OutOfBounds(index);
  return AddKey(key, value, index, valueLen);
}

THashEntry* TStringKeyHashList::Find(std::string_view key) const {
  // HashKey and SameKey are final here, so this walk calls them directly.
  const std::uint32_t hash = HashKey(key);
  return FirstMatch(*this, ChainOf(hash), hash, key);
}

TAMSORA_REGISTER_CLASS(TStringKeyHashList, "Tamsora_Common_HashList")

// ---- THashStringInterfaceList ----

THashStringInterfaceList::THashStringInterfaceList(std::uint32_t initialBucketCount)
    : TStringKeyHashList(initialBucketCount) {}

// Clearing happens here because FreeValue still resolves to this class; in the base destructor the
// references would never be released.
THashStringInterfaceList::~THashStringInterfaceList() { THashStringInterfaceList::Clear(); }

// Add stores a pointer without AddRef, so this gives up a reference that whoever stored the value
// must have provided.
void THashStringInterfaceList::FreeValue(void* value) {
  static_cast<IInterface*>(value)->Release();
}

InterfacePtr<IInterface> THashStringInterfaceList::FindInterface(std::string_view key) const {
  THashEntry* entry = Find(key);
  return InterfacePtr<IInterface>(entry != nullptr ? static_cast<IInterface*>(entry->Value)
                                                   : nullptr);
}

TAMSORA_REGISTER_CLASS(THashStringInterfaceList, "Tamsora_Common_HashList")

// ---- TSortableHashStringInterfaceList ----

TSortableHashStringInterfaceList::TSortableHashStringInterfaceList(std::uint32_t initialBucketCount)
    : THashStringInterfaceList(initialBucketCount) {
  // Access by position depends on the ordered array, so it is switched on before the first entry
  // arrives.
  SetKeepOrder(true);
}

InterfacePtr<IInterface> TSortableHashStringInterfaceList::InterfaceAt(std::int32_t index) const {
  return InterfacePtr<IInterface>(static_cast<IInterface*>(GetValueAt(index)));
}

std::int32_t TSortableHashStringInterfaceList::AddInterface(std::string_view key,
                                                            IInterface* intf) {
  std::int32_t index = -1;
  // The entry is added with a null value first and the reference is taken only once it exists. A
  // refused or failed insertion thus leaves the reference count unchanged.
  THashEntry* entry = Add(key, nullptr, index);
  if (entry != nullptr && intf != nullptr) {
    intf->AddRef();
    entry->Value = intf;
  }
  return entry != nullptr ? index : -1;
}

TAMSORA_REGISTER_CLASS(TSortableHashStringInterfaceList, "Tamsora_Common_HashList")

// ---- THashStringObjectList ----

THashStringObjectList::THashStringObjectList(std::uint32_t initialBucketCount)
    : TStringKeyHashList(initialBucketCount) {}

THashStringObjectList::~THashStringObjectList() { THashStringObjectList::Clear(); }

void THashStringObjectList::FreeValue(void* value) {
  auto* obj = static_cast<TObject*>(value);
  bool freeIt = OwnsObjects_;
  // The handler runs while the object still exists and is given the decision that OwnsObjects_
  // sets by default.
  if (OnFreeObject_) OnFreeObject_(*this, obj, freeIt);
  if (freeIt) delete obj;
}

TObject* THashStringObjectList::FindObject(std::string_view key) const {
  THashEntry* entry = Find(key);
  return entry != nullptr ? static_cast<TObject*>(entry->Value) : nullptr;
}

TAMSORA_REGISTER_CLASS(THashStringObjectList, "Tamsora_Common_HashList")

// ---- TSortableHashStringObjectList ----

TSortableHashStringObjectList::TSortableHashStringObjectList(std::uint32_t initialBucketCount)
    : THashStringObjectList(initialBucketCount) {
  SetKeepOrder(true);
}

// The index of -1 makes the object go to the end. A result of -1 means it was not stored and still
// belongs to the caller.
std::int32_t TSortableHashStringObjectList::AddObject(std::string_view key, TObject* obj) {
  std::int32_t index = -1;
  return Add(key, obj, index) != nullptr ? index : -1;
}

// The result of InsertAt is dropped, so a duplicate that is refused without an exception goes
// unreported and obj stays with the caller.
void TSortableHashStringObjectList::InsertObject(std::int32_t index, std::string_view key,
                                                 TObject* obj) {
  InsertAt(index, key, obj);
}

TAMSORA_REGISTER_CLASS(TSortableHashStringObjectList, "Tamsora_Common_HashList")

}  // namespace tamsora::common
