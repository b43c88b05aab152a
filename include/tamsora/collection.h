// Ordered item collections: a TCollection owns an ordered list of items of one item class
// (a TCollectionItem descendant), which a host fills by name through the published methods
// (Add, Insert, Delete, Clear, Count) and the items' published properties.
//
// Invariants: every item in a collection's list has that collection as Collection(), and an
// item with a collection is in its list exactly once; Index() is the item's position in that
// list. The collection owns its items: deleting an item removes it from its collection, and the
// collection deletes the items left when it is cleared or destroyed. A collection and its items
// are used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "tamsora/export.h"
#include "tamsora/object.h"

namespace tamsora {

class TCollection;

class TAMSORA_API TCollectionItem : public TObject {
  TAMSORA_CLASS(TCollectionItem, TObject)

  // Joins collection at its end (nil: no collection).
  explicit TCollectionItem(TCollection* collection);
  // Leaves its collection.
  ~TCollectionItem() override;

  [[nodiscard]] TCollection* Collection() const { return Collection_; }
  // Leaves the current collection and joins collection at its end (nil: none).
  void SetCollection(TCollection* collection);
  // The position in the collection; -1 without one.
  [[nodiscard]] std::int32_t Index() const;
  // Moves the item to position index of its collection; EListError::OutOfBounds for a
  // position outside 0 .. Count - 1. Nothing happens without a collection.
  void SetIndex(std::int32_t index);

 private:
  TCollection* Collection_ = nullptr;
};

// The class of a collection's items: its descriptor and the constructor that creates an item
// in a given collection.
struct TCollectionItemClass {
  const TClassInfo* Info = nullptr;
  TCollectionItem* (*Create)(TCollection& owner) = nullptr;

  // Item must have a constructor taking TCollection* that passes it to TCollectionItem.
  template <class Item>
  static TCollectionItemClass Of() {
    static_assert(std::is_base_of_v<TCollectionItem, Item>);
    return TCollectionItemClass{
        &Item::StaticClassInfo(),
        [](TCollection& owner) -> TCollectionItem* { return new Item(&owner); }};
  }
};

class TAMSORA_API TCollection : public TObject {
  TAMSORA_CLASS(TCollection, TObject)

  explicit TCollection(TCollectionItemClass itemClass);
  // Deletes the items.
  ~TCollection() override;

  [[nodiscard]] const TClassInfo& ItemClass() const { return *ItemClass_.Info; }

  // A new item of the item class at the end; owned by the collection.
  TCollectionItem* Add();
  // A new item at position index (0 .. Count); EListError::OutOfBounds otherwise, and then no
  // item is created.
  TCollectionItem* Insert(std::int32_t index);
  // Deletes the item at index; EListError::OutOfBounds for a position outside 0 .. Count - 1.
  void Delete(std::int32_t index);
  // Deletes every item, the last first.
  void Clear();
  [[nodiscard]] std::int32_t Count() const { return static_cast<std::int32_t>(Items_.size()); }
  // The item at index, owned by the collection; EListError::OutOfBounds outside 0 .. Count - 1.
  [[nodiscard]] TCollectionItem* Items(std::int32_t index) const;

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item) noexcept;
  [[nodiscard]] std::size_t CheckIndex(std::int32_t index) const;

  TCollectionItemClass ItemClass_;
  std::vector<TCollectionItem*> Items_;
};

}  // namespace tamsora
