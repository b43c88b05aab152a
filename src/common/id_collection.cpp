#include "common/id_collection.h"

#include <new>

#include "common/free_and_clear.h"
#include "common/scope_exit.h"
#include "common/string_utils.h"
#include "tamsora/exceptions.h"

namespace tamsora::common {

namespace {

constexpr std::uint32_t kIndexBuckets = 97;
constexpr std::int64_t kTempKeyLength = 32;

}  // namespace

// ---- TXQCollectionItem ----

TXQCollectionItem::TXQCollectionItem(TXQCollection* collection)
    : TempKey_(RandomAlphaNum(kTempKeyLength)), Collection_(collection) {}

void TXQCollectionItem::SetID(const std::string& value) {
  if (value == ID_) return;
  if (value.empty()) throw XQException(0, "Item id can not be null.");
  if (Collection_ == nullptr) return;
  TXQCollection* collection = Collection_;
  TSortableHashStringObjectList& index = *collection->IDIndex_;
  collection->NotifyEnabled_ = false;
  const TScopeExit restore([this, collection] {
    collection->NotifyEnabled_ = true;
    Collection_ = collection;
  });
  // The new key first, with a reference of its own, so that the item stays indexed (and
  // referenced) throughout.
  if (index.AddObject(value, this) < 0) throw std::bad_alloc();
  AddRef();
  // Each earlier key's entry of this very item goes, and the release handler gives its
  // reference back: an item indexed before keeps the collection's one reference, an item that
  // was not indexed yet (made for the collection but not added) gets it now.
  if (!TempKey_.empty()) {
    if (THashEntry* entry = index.FindValueEntry(TempKey_, this)) {
      index.RemoveEntry(entry);
      TempKey_.clear();
    }
  }
  if (!ID_.empty()) {
    if (THashEntry* entry = index.FindValueEntry(ID_, this)) index.RemoveEntry(entry);
  }
  ID_ = value;
  collection->Notify(this, caIDChanged);
}

TAMSORA_REGISTER_CLASS(TXQCollectionItem, "Tamsora_Common_Collection")

// ---- TXQCollection ----

TXQCollection::TXQCollection(const TXQCollectionItemClass* itemClass)
    : ItemClass_(itemClass),
      IDIndex_(std::make_unique<TSortableHashStringObjectList>(kIndexBuckets)) {
  IDIndex_->SetDuplicates(dupAccept);
  IDIndex_->SetCaseSensitive(false);
  IDIndex_->SetOwnsObjects(false);
  IDIndex_->SetOnFreeObject(
      [this](THashStringObjectList&, TObject* obj, bool& freeIt) { ReleaseItem(obj, freeIt); });
}

TXQCollection::~TXQCollection() {
  IDIndex_->Clear();
  FreeAndClear(IDIndex_);
}

void TXQCollection::Notify(TXQCollectionItem*, TXQCollectionAction) {}

void TXQCollection::ReleaseItem(TObject* obj, bool& freeIt) {
  freeIt = false;
  auto* item = static_cast<TXQCollectionItem*>(obj);
  // The item is detached and released even when the notification fails.
  const TScopeExit detach([item] {
    item->Collection_ = nullptr;
    item->Release();
  });
  if (NotifyEnabled_) Notify(item, caRemoved);
}

TXQCollectionItem* TXQCollection::AddAt(std::int32_t index, bool insert) {
  if (ItemClass_ == nullptr) return nullptr;
  TXQCollectionItem* item = ItemClass_->Create(this);
  item->AddRef();
  const std::int32_t before = IDIndex_->Count();
  try {
    if (insert) {
      IDIndex_->InsertObject(index, item->TempKey_, item);
    } else {
      IDIndex_->AddObject(item->TempKey_, item);
    }
    if (IDIndex_->Count() == before) throw std::bad_alloc();  // the index could not grow
    Notify(item, caAdded);
  } catch (...) {
    if (THashEntry* entry = IDIndex_->FindValueEntry(item->TempKey_, item)) {
      // The release handler drops the collection's reference, silently.
      NotifyEnabled_ = false;
      IDIndex_->RemoveEntry(entry);
      NotifyEnabled_ = true;
    } else {
      item->Release();
    }
    throw;
  }
  return item;
}

TXQCollectionItem* TXQCollection::Add() { return AddAt(-1, false); }

TXQCollectionItem* TXQCollection::Insert(std::int32_t index) { return AddAt(index, true); }

void TXQCollection::Delete(std::int32_t index) { IDIndex_->Delete(index); }

void TXQCollection::Remove(const std::string& id) { IDIndex_->Remove(id); }

void TXQCollection::Clear() { IDIndex_->Clear(); }

TXQCollectionItem* TXQCollection::FindItemByID(const std::string& id) const {
  return static_cast<TXQCollectionItem*>(IDIndex_->FindObject(id));
}

TXQCollectionItem* TXQCollection::Items(std::int32_t index) const {
  return static_cast<TXQCollectionItem*>(IDIndex_->ObjectAt(index));
}

TAMSORA_REGISTER_CLASS(TXQCollection, "Tamsora_Common_Collection", [](auto& c) {
  c.Method("Add", &TXQCollection::Add)
      .Method("Insert", &TXQCollection::Insert, {"Index"})
      .Method("Delete", &TXQCollection::Delete, {"Index"})
      .Method("Remove", &TXQCollection::Remove, {"ID"})
      .Method("Clear", &TXQCollection::Clear)
      .Method("BeginUpdate", &TXQCollection::BeginUpdate)
      .Method("EndUpdate", &TXQCollection::EndUpdate)
      .Method("FindItemByID", &TXQCollection::FindItemByID, {"ID"});
})

}  // namespace tamsora::common
