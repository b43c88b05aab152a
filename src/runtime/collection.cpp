/*
 * Keeps an ordered list of items that the collection owns, while an item points back to its
 * collection. Both sides change together: SetCollection enters the item in the new list and then
 * leaves the old one, and the item's destructor takes it out of its list. Delete and Clear
 * therefore just delete the item and leave the update of Items_ to RemoveItem. New items come from
 * the item class's Create function, which the constructor requires to be set.
 */
#include "tamsora/collection.h"

#include <algorithm>
#include <stdexcept>

#include "tamsora/exceptions.h"

namespace tamsora {

TAMSORA_REGISTER_CLASS(TCollectionItem, "Tamsora_Runtime_Collection")

TAMSORA_REGISTER_CLASS(TCollection, "Tamsora_Runtime_Collection", [](auto& c) {
  c.Method("Add", &TCollection::Add)
      .Method("Insert", &TCollection::Insert, {"Index"})
      .Method("Delete", &TCollection::Delete, {"Index"})
      .Method("Clear", &TCollection::Clear)
      .Method("Count", &TCollection::Count);
})

// ---------------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (Collection_ != nullptr) Collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  // Setting the same collection again would otherwise push the item a second time and erase its
  // first entry, moving it to the end.
  if (collection == Collection_) return;
  if (collection != nullptr) collection->InsertItem(this);  // may throw: nothing changed yet
  if (Collection_ != nullptr) Collection_->RemoveItem(this);
  Collection_ = collection;
}

std::int32_t TCollectionItem::Index() const {
  if (Collection_ == nullptr) return -1;
  const auto& items = Collection_->Items_;
  return static_cast<std::int32_t>(std::find(items.begin(), items.end(), this) - items.begin());
}

// Rotates only the stretch between the two places, so the other items keep their order: in A B C
// D, moving B from 1 to 3 gives A C D B, and moving D from 3 to 1 gives A D B C.
void TCollectionItem::SetIndex(std::int32_t index) {
  if (Collection_ == nullptr) return;
  const std::size_t to = Collection_->CheckIndex(index);
  auto& items = Collection_->Items_;
  const auto from = static_cast<std::size_t>(Index());
  if (from == to) return;
  auto first = items.begin();
  if (from < to) {
    std::rotate(first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1,
                first + static_cast<std::ptrdiff_t>(to) + 1);
  } else {
    std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1);
  }
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass itemClass) : ItemClass_(itemClass) {
  if (ItemClass_.Info == nullptr || ItemClass_.Create == nullptr) {
    throw std::invalid_argument("a collection needs an item class");
  }
}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = ItemClass_.Create(*this);
  if (item->Collection() != this) {
    // An item class whose constructor did not join the collection: adopt the item.
    try {
      item->SetCollection(this);
    } catch (...) {
      delete item;
      throw;
    }
  }
  return item;
}

TCollectionItem* TCollection::Insert(std::int32_t index) {
  // Checked before Add, so a bad index creates no item. Count() itself is allowed here, unlike in
  // CheckIndex, and leaves the new item last.
  if (index < 0 || index > Count()) throw EListError::OutOfBounds(index);
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(std::int32_t index) { delete Items_[CheckIndex(index)]; }

// The loop ends because deleting an item makes its destructor erase it from Items_.
void TCollection::Clear() {
  while (!Items_.empty()) delete Items_.back();
}

TCollectionItem* TCollection::Items(std::int32_t index) const { return Items_[CheckIndex(index)]; }

void TCollection::InsertItem(TCollectionItem* item) { Items_.push_back(item); }

void TCollection::RemoveItem(TCollectionItem* item) noexcept {
  auto found = std::find(Items_.begin(), Items_.end(), item);
  if (found != Items_.end()) Items_.erase(found);
}

std::size_t TCollection::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError::OutOfBounds(index);
  return static_cast<std::size_t>(index);
}

}  // namespace tamsora
