// Chained hash tables keyed by 8-bit texts, with an optional insertion-ordered list of the same
// entries for access by position (unit Tamsora_Common_HashList). Internal building blocks of the
// result sets' field tables and the ID collections. Not synchronised: one thread at a time.
//
// Invariants:
// - Every entry is one heap block (THashEntry followed by its inline copies) owned by the list.
//   It is linked into exactly one bucket chain, the chain of Hash mod BucketCount, where Hash is
//   the key's hash computed once when the entry was added. New entries go to a chain's head.
// - Count is the number of linked entries. With KeepOrder, Items[0..Count-1] holds each entry
//   exactly once, in insertion order (or at the position an insertion named); entries are never
//   sorted by key. Without KeepOrder, Items is not kept and holds nothing.
// - GrowThreshold = BucketCount * 7 / 10. An addition that finds Count >= GrowThreshold first
//   moves every entry to a bucket array of the next prime of kBucketPrimes (reusing the stored
//   hashes); the table never shrinks, Clear keeps the bucket count.
// - Items has Capacity slots; it grows by Capacity/4 above 64, by 16 above 8, else by 4.
// - Keys contain no zero byte (precondition of every addition). With Duplicates = dupAccept one
//   key may have several entries; a lookup or removal by key meets one of them (the most
//   recently added one until the table next grows; a rehash reverses the order of a chain).
// - Values are not owned by this base: each list class says what it holds and releases.
// - Value release (FreeValue) runs after its entry has been unlinked and counted out, so the
//   list is consistent while it runs; its exceptions are swallowed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/xq_object.h"
#include "tamsora/interface.h"

namespace tamsora::common {

// One entry; the key copy (and a value copy when asked for) follow it in the same block.
struct THashEntry {
  const char* Key;          // zero-terminated: the copy inside this block, or the caller's text
  void* Value;              // the stored value, or a pointer to the value copy inside this block
  std::uint32_t Hash;       // HashKey(Key), computed once
  std::uint32_t KeyLength;  // bytes of Key before its zero (fills the alignment gap)
  THashEntry* Next;         // next entry of the same chain, nil at its end
};

enum TDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// The bucket counts a table passes through as it grows.
inline constexpr std::array<std::uint32_t, 26> kBucketPrimes = {
    97,       193,      389,       769,       1543,      3079,      6151,       12289,     24593,
    49157,    98317,    196613,    393241,    786433,    1572869,   3145739,    6291469,   12582917,
    25165843, 50331653, 100663319, 201326611, 402653189, 805306457, 1610612741, 2147483647};

class TAbstractHashList : public TXQObject {
  TAMSORA_CLASS(TAbstractHashList, TXQObject)

  // initialBucketCount: at least 1 (0 counts as 1). Every list of the module starts with 97.
  explicit TAbstractHashList(std::uint32_t initialBucketCount);
  // Releases every entry. Values are released by the destructors of the classes that hold
  // them (FreeValue no longer dispatches to them here).
  ~TAbstractHashList() override;

  // The key's hash; abstract.
  virtual std::uint32_t HashKey(std::string_view key) const = 0;
  // Key equality; abstract.
  virtual bool SameKey(std::string_view a, std::string_view b) const = 0;
  // Releases an entry's non-nil value when the entry leaves the list; nothing in the base.
  virtual void FreeValue(void* value);
  // Releases every entry (values first); keeps the bucket count. Nothing when empty.
  virtual void Clear();

  // The first entry of key's chain with an equal key; nil when none or key is nil.
  THashEntry* Find(const char* key) const;
  THashEntry* Find(std::string_view key) const;
  // Find(key)'s Value, nil when absent.
  void* FindValue(const char* key) const;

  // Adds an entry for the zero-terminated key with value. keyLen 0 stores the caller's key
  // pointer (which must outlive the entry), any other keyLen copies the key (precondition:
  // keyLen = its length); valueLen > 0 copies valueLen bytes from value into the block.
  // index: in, the position in Items for the entry (appends when not in 0..Count-1); out, its
  // position, or -1 when nothing was added. Returns the new entry, nil for a nil key, an
  // ignored duplicate or a failure to extend Items. Throws Exception "The key is not unique in
  // the list" for a duplicate under dupError, std::bad_alloc when no block can hold valueLen.
  THashEntry* Add(const char* key, void* value, std::int32_t& index, std::size_t keyLen,
                  std::size_t valueLen);
  // Add at position index; EListError::OutOfBounds unless 0 <= index <= Count.
  THashEntry* InsertAt(std::int32_t index, const char* key, void* value, std::size_t keyLen,
                       std::size_t valueLen);

  // Removes the first entry of key's chain with an equal key (nothing when none or nil).
  // index, when not negative, may name that entry's position in Items to spare a scan.
  void Remove(const char* key, std::int32_t index);
  // Removes the entry at position index; EListError::OutOfBounds for a bad position.
  void Delete(std::int32_t index);
  // The first entry of key's chain with an equal key whose Value is value; nil when none.
  // With duplicate keys this tells the entries of one key apart.
  THashEntry* FindValueEntry(std::string_view key, const void* value) const;
  // Removes entry, which must be an entry of this list (its value is released as usual).
  void RemoveEntry(THashEntry* entry) { DropEntry(entry, -1); }

  // The first position in Items whose key equals key; -1 when none.
  std::int32_t IndexOf(const char* key) const;
  // The entry at position index; EListError::OutOfBounds unless 0 <= index < Count (and the list
  // keeps its order).
  THashEntry* GetItem(std::int32_t index) const;
  void* GetValueAt(std::int32_t index) const { return GetItem(index)->Value; }

  std::int32_t Count() const { return Count_; }
  TDuplicates Duplicates() const { return Duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { Duplicates_ = duplicates; }
  std::uint32_t BucketCount() const { return BucketCount_; }
  std::uint32_t GrowThreshold() const { return GrowThreshold_; }
  std::int32_t Capacity() const { return Capacity_; }
  bool KeepOrder() const { return KeepOrder_; }

 protected:
  void SetKeepOrder(bool keepOrder) { KeepOrder_ = keepOrder; }

  // The head of the chain that holds entries of hash.
  THashEntry* ChainOf(std::uint32_t hash) const { return Buckets_[hash % BucketCount_]; }

  // The string-key addition: key is copied (an empty key points at the block's zero byte).
  THashEntry* AddKey(std::string_view key, void* value, std::int32_t& index, std::size_t valueLen);
  // Removes the first entry of key's chain with an equal key.
  void RemoveKey(std::string_view key, std::int32_t index);

 private:
  // copyKey false: the entry keeps key.data() (zero-terminated) as its Key.
  THashEntry* AddEntry(std::string_view key, bool copyKey, const void* value, std::int32_t& index,
                       std::size_t valueLen);
  void Grow();
  bool ExtendItems();
  void Unlink(THashEntry* entry);
  void DropEntry(THashEntry* entry, std::int32_t knownIndex);
  void ReleaseEntry(THashEntry* entry) noexcept;  // FreeValue (swallowed), then the block
  THashEntry* FindEntry(std::string_view key) const;

  std::vector<THashEntry*> Buckets_;
  std::unique_ptr<THashEntry*[]> Items_;
  TDuplicates Duplicates_ = dupIgnore;
  std::uint32_t BucketCount_;
  std::int32_t Count_ = 0;
  std::uint32_t GrowThreshold_;
  std::int32_t Capacity_ = 0;
  bool KeepOrder_ = false;
};

// Keys are texts; with CaseSensitive false (the default) "a" to "z" match "A" to "Z" (bytes
// 128-255 are never folded). Set CaseSensitive before the first addition.
class TStringKeyHashList : public TAbstractHashList {
  TAMSORA_CLASS(TStringKeyHashList, TAbstractHashList)

  explicit TStringKeyHashList(std::uint32_t initialBucketCount);

  // h := h * 33 + byte (folded unless CaseSensitive), modulo 2^32.
  std::uint32_t HashKey(std::string_view key) const final;
  bool SameKey(std::string_view a, std::string_view b) const final;

  using TAbstractHashList::Add;
  using TAbstractHashList::Find;
  using TAbstractHashList::InsertAt;
  using TAbstractHashList::Remove;
  // The string forms: the key is always copied into the entry.
  THashEntry* Add(std::string_view key, void* value, std::int32_t& index, std::size_t valueLen = 0);
  THashEntry* InsertAt(std::int32_t index, std::string_view key, void* value,
                       std::size_t valueLen = 0);
  // Lookup without virtual dispatch: the same result as the base Find.
  THashEntry* Find(std::string_view key) const;
  bool ContainsKey(std::string_view key) const { return Find(key) != nullptr; }
  void Remove(std::string_view key) { RemoveKey(key, -1); }

  bool CaseSensitive() const { return CaseSensitive_; }
  void SetCaseSensitive(bool caseSensitive) { CaseSensitive_ = caseSensitive; }

 private:
  bool CaseSensitive_ = false;
};

// Values are interface references; the list holds one reference per entry.
class THashStringInterfaceList : public TStringKeyHashList {
  TAMSORA_CLASS(THashStringInterfaceList, TStringKeyHashList)

  explicit THashStringInterfaceList(std::uint32_t initialBucketCount);
  ~THashStringInterfaceList() override;  // releases every reference

  // Releases the reference held in value.
  void FreeValue(void* value) override;
  // A new reference to the value stored under key; nil when absent.
  InterfacePtr<IInterface> FindInterface(std::string_view key) const;
};

// An interface list in insertion order.
class TSortableHashStringInterfaceList : public THashStringInterfaceList {
  TAMSORA_CLASS(TSortableHashStringInterfaceList, THashStringInterfaceList)

  explicit TSortableHashStringInterfaceList(std::uint32_t initialBucketCount);

  // A new reference to the value at position index; EListError::OutOfBounds for a bad one.
  InterfacePtr<IInterface> InterfaceAt(std::int32_t index) const;
  // Stores intf (with a reference taken) under key; the entry's position, or -1 when nothing
  // was added (the key was present under dupIgnore, or Items could not grow).
  std::int32_t AddInterface(std::string_view key, IInterface* intf);
};

class THashStringObjectList;
// Called for each object leaving the list; may change freeIt (preset to OwnsObjects).
using TFreeObjectEvent =
    std::function<void(THashStringObjectList& sender, TObject* obj, bool& freeIt)>;

// Values are objects; the list destroys one only when OwnsObjects or OnFreeObject says so.
class THashStringObjectList : public TStringKeyHashList {
  TAMSORA_CLASS(THashStringObjectList, TStringKeyHashList)

  explicit THashStringObjectList(std::uint32_t initialBucketCount);
  ~THashStringObjectList() override;  // releases every object as FreeValue says

  void FreeValue(void* value) override;
  // The object stored under key, not owned by the caller; nil when absent.
  TObject* FindObject(std::string_view key) const;

  bool OwnsObjects() const { return OwnsObjects_; }
  void SetOwnsObjects(bool ownsObjects) { OwnsObjects_ = ownsObjects; }
  const TFreeObjectEvent& OnFreeObject() const { return OnFreeObject_; }
  void SetOnFreeObject(TFreeObjectEvent handler) { OnFreeObject_ = std::move(handler); }

 private:
  bool OwnsObjects_ = false;
  TFreeObjectEvent OnFreeObject_;
};

// An object list in insertion order (or at the positions InsertObject names).
class TSortableHashStringObjectList : public THashStringObjectList {
  TAMSORA_CLASS(TSortableHashStringObjectList, THashStringObjectList)

  explicit TSortableHashStringObjectList(std::uint32_t initialBucketCount);

  // Adds obj under key; its position, or -1 when nothing was added.
  std::int32_t AddObject(std::string_view key, TObject* obj);
  // Adds obj under key at position index; EListError::OutOfBounds unless 0 <= index <= Count.
  void InsertObject(std::int32_t index, std::string_view key, TObject* obj);
  // The object at position index; EListError::OutOfBounds for a bad one.
  TObject* ObjectAt(std::int32_t index) const { return static_cast<TObject*>(GetValueAt(index)); }
};

}  // namespace tamsora::common
