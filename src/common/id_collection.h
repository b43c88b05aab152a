// ID collections (unit Tamsora_Common_Collection): TXQCollection keeps items that are found by a
// string ID, TXQCollectionItem is the base of their classes. The host fills a collection through
// its published methods (Add, then the new item's published properties, ID among them).
// Not synchronised: one caller at a time.
//
// Invariants:
// - IDIndex (an ordered hash list, 97 buckets, dupAccept, ASCII case ignored, objects not owned)
//   maps each key to its item: an item's ID once it has one, its random 32-character TempKey
//   before that. Its order is the order of Add and the positions of Insert.
// - The collection holds exactly one reference to each item it indexes, however many keys the
//   item passed through; an item holds a plain back pointer (Collection) while it is indexed.
// - Whenever an entry leaves IDIndex (Delete, Remove, Clear, destruction, SetID), the release
//   handler reports caRemoved (unless SetID runs), detaches the item and drops the collection's
//   reference: an item nobody else holds dies then. IDIndex itself never destroys an item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/hash_list.h"
#include "common/interfaced_object.h"

namespace tamsora::common {

class TXQCollection;
class TXQCollectionItem;

enum TXQCollectionAction : std::uint8_t { caAdded = 0, caIDChanged = 1, caRemoved = 2 };

// The class of the items a collection creates: its descriptor and its virtual constructor,
// which takes the owning collection. ItemClassOf<Item>() gives the one instance for Item.
struct TXQCollectionItemClass {
  const TClassInfo& (*Info)();
  TXQCollectionItem* (*Create)(TXQCollection* collection);
};

template <class Item>
const TXQCollectionItemClass& ItemClassOf() {
  static const TXQCollectionItemClass itemClass{
      &Item::StaticClassInfo,
      [](TXQCollection* collection) -> TXQCollectionItem* { return NewObject<Item>(collection); }};
  return itemClass;
}

class TXQCollectionItem : public TXQInterfacedObject {
  TAMSORA_CLASS(TXQCollectionItem, TXQInterfacedObject)

  const std::string& ID() const { return ID_; }
  // The ID writer (descendants publish the property ID through it). Nothing when value equals
  // the ID exactly; XQException "Item id can not be null." for an empty value; without a
  // collection the ID is not stored. Otherwise the item is indexed under value instead of its
  // earlier key, keeping the collection's single reference (an item of the collection that was
  // not indexed yet gets it now), and caIDChanged is reported.
  virtual void SetID(const std::string& value);

  // The key the item is indexed under until it first gets an ID; empty afterwards.
  const std::string& TempKey() const { return TempKey_; }
  // The collection that indexes the item; nil when detached.
  TXQCollection* Collection() const { return Collection_; }

 protected:
  // The item is not indexed here: TXQCollection::Add and Insert do that.
  explicit TXQCollectionItem(TXQCollection* collection);
  TXQCollectionItem() : TXQCollectionItem(nullptr) {}

 private:
  friend class TXQCollection;

  std::string ID_;
  std::string TempKey_;
  TXQCollection* Collection_;
};

class TXQCollection : public TXQInterfacedObject {
  TAMSORA_CLASS(TXQCollection, TXQInterfacedObject)

  // A new item of ItemClass, indexed under its TempKey at the end (Add) or at position index
  // (Insert); nil when there is no ItemClass. The item belongs to the collection (the caller
  // takes a reference to keep it longer). If indexing or the notification fails the item is
  // destroyed and the error propagates; Insert throws EListError::OutOfBounds unless
  // 0 <= index <= Count().
  TXQCollectionItem* Add();
  TXQCollectionItem* Insert(std::int32_t index);
  // Drops the entry at position index; EListError::OutOfBounds for a bad one.
  void Delete(std::int32_t index);
  // Drops one entry whose key equals id (ASCII case ignored); nothing when there is none.
  void Remove(const std::string& id);
  void Clear();
  // Brackets for bulk changes; they change nothing that anything observes.
  void BeginUpdate() {}
  void EndUpdate() {}
  // The item indexed under id (ASCII case ignored), not owned by the caller; nil when none.
  TXQCollectionItem* FindItemByID(const std::string& id) const;

  // The number of index entries, and the item at a position of the index order.
  std::int32_t Count() const { return IDIndex_->Count(); }
  TXQCollectionItem* Items(std::int32_t index) const;
  const TSortableHashStringObjectList& IDIndex() const { return *IDIndex_; }
  const TXQCollectionItemClass* ItemClass() const { return ItemClass_; }
  bool NotifyEnabled() const { return NotifyEnabled_; }

  // Releases every item it still indexes (caRemoved goes to this class's Notify only).
  ~TXQCollection() override;

 protected:
  // itemClass: the class of the items Add and Insert create; nil allowed.
  explicit TXQCollection(const TXQCollectionItemClass* itemClass);

  // Hook for added, re-keyed and removed items; nothing here.
  virtual void Notify(TXQCollectionItem* item, TXQCollectionAction action);

 private:
  friend class TXQCollectionItem;

  TXQCollectionItem* AddAt(std::int32_t index, bool insert);
  // The release handler of IDIndex.
  void ReleaseItem(TObject* obj, bool& freeIt);

  const TXQCollectionItemClass* ItemClass_;
  std::unique_ptr<TSortableHashStringObjectList> IDIndex_;
  bool NotifyEnabled_ = true;
};

}  // namespace tamsora::common
