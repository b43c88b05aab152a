/*
 * Exercises a collection that creates its items, keeps them in order, and indexes them by ID
 * without regard to letter case. A new item is indexed under a random temporary key until SetID
 * moves it to its real ID, and the tests check that this move keeps one index entry and one
 * reference per item. A recording subclass logs the notifications, and a destruction counter shows
 * when items die. The fixture holds the collection through a single reference, so dropping that
 * reference destroys the collection.
 */
#include "common/id_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/string_utils.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::common {
namespace {

using tamsora::test::ThrowsWithMessage;

// Shared by the tests of this fixture, whose SetUp sets it back to 0 before each one.
int ItemDestructions = 0;

class TTestItem : public TXQCollectionItem {
  TAMSORA_CLASS(TTestItem, TXQCollectionItem)

  ~TTestItem() override { ++ItemDestructions; }

 protected:
  using TXQCollectionItem::TXQCollectionItem;
  TTestItem() = default;  // an implicit one would be public
};

// Registering the ID property is what lets a test below set it by name.
TAMSORA_REGISTER_CLASS(TTestItem, "Tamsora_Common_CollectionTest",
                       [](auto& c) { c.Property("ID", &TTestItem::ID, &TTestItem::SetID); })

// Records every notification.
class TRecordingCollection : public TXQCollection {
  TAMSORA_CLASS(TRecordingCollection, TXQCollection)

  std::vector<std::pair<TXQCollectionItem*, TXQCollectionAction>> Notified;

 protected:
  // Names the item class, so Add and Insert create TTestItem objects.
  TRecordingCollection() : TXQCollection(&ItemClassOf<TTestItem>()) {}
  void Notify(TXQCollectionItem* item, TXQCollectionAction action) override {
    // The item is kept as a plain pointer. It may be destroyed soon after its removal is recorded,
    // so records are only compared and the pointer in them is not followed.
    Notified.emplace_back(item, action);
  }
};

TAMSORA_REGISTER_CLASS(TRecordingCollection, "Tamsora_Common_CollectionTest")

class IDCollection : public ::testing::Test {
 protected:
  void SetUp() override { ItemDestructions = 0; }

  // Has to stay declared before Holder, whose initializer uses it. Holder takes the first
  // reference and so decides how long the collection lives.
  TRecordingCollection* Collection = NewObject<TRecordingCollection>();
  InterfacePtr<IXQInterface> Holder{Collection->XQInterface()};
};

TEST_F(IDCollection, AddWithoutItemClassChangesNothing) {
  // A null item class leaves the collection with nothing to create, so Add and Insert return null
  // instead of raising an error.
  auto* bare = NewObject<TXQCollection>(nullptr);
  InterfacePtr<IXQInterface> holder(bare->XQInterface());
  EXPECT_EQ(bare->Add(), nullptr);
  EXPECT_EQ(bare->Insert(0), nullptr);
  EXPECT_EQ(bare->Count(), 0);
}

TEST_F(IDCollection, NewItemIsIndexedUnderItsTempKeyUntilItGetsAnID) {
  TXQCollectionItem* item = Collection->Add();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Collection(), Collection);
  EXPECT_EQ(item->GetRefCount(), 1);  // the collection's reference
  ASSERT_EQ(item->TempKey().size(), 32U);
  EXPECT_EQ(item->TempKey().find_first_not_of(RandomAlphabet), std::string::npos);
  EXPECT_EQ(Collection->FindItemByID(item->TempKey()), item);
  EXPECT_EQ(Collection->FindItemByID("Q1"), nullptr);

  // Moves the item from its temporary key to "Q1". The count and the reference stay at 1, and the
  // temporary key is emptied.
  item->SetID("Q1");
  EXPECT_EQ(Collection->FindItemByID("q1"), item);
  EXPECT_EQ(Collection->Count(), 1);
  EXPECT_TRUE(item->TempKey().empty());
  EXPECT_EQ(item->GetRefCount(), 1);
  EXPECT_EQ(item->Collection(), Collection);
  EXPECT_TRUE(Collection->NotifyEnabled());
  using Record = std::pair<TXQCollectionItem*, TXQCollectionAction>;
  // The move within the index must not show up as a removal and an addition: the listener sees one
  // caAdded and one caIDChanged.
  EXPECT_EQ(Collection->Notified, (std::vector<Record>{{item, caAdded}, {item, caIDChanged}}));
}

TEST_F(IDCollection, SetIDToANewLetterCaseKeepsOneIndexEntry) {
  TXQCollectionItem* item = Collection->Add();
  item->SetID("Q1");
  // The new ID differs in case only, so it matches the index key already in use. The stored ID
  // must still change, without leaving a second entry or a second reference.
  item->SetID("q1");
  EXPECT_EQ(item->ID(), "q1");
  EXPECT_EQ(Collection->Count(), 1);
  EXPECT_EQ(Collection->FindItemByID("Q1"), item);
  EXPECT_EQ(Collection->FindItemByID("q1"), item);
  EXPECT_EQ(item->GetRefCount(), 1);
  item->SetID("Other");
  EXPECT_EQ(Collection->Count(), 1);
  EXPECT_EQ(Collection->FindItemByID("q1"), nullptr);
  EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(IDCollection, SetIDWithTheCurrentValueDoesNothing) {
  TXQCollectionItem* item = Collection->Add();
  item->SetID("A");
  const std::size_t notifications = Collection->Notified.size();
  item->SetID("A");
  EXPECT_EQ(Collection->Notified.size(), notifications);
}

TEST_F(IDCollection, EmptyIDIsRejectedAndChangesNothing) {
  TXQCollectionItem* item = Collection->Add();
  item->SetID("A");
  // The refusal must come before the index is touched, so the item can still be found under its
  // old ID.
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { item->SetID(""); }, "Item id can not be null."));
  EXPECT_EQ(item->ID(), "A");
  EXPECT_EQ(Collection->FindItemByID("a"), item);
}

TEST_F(IDCollection, DetachedItemDoesNotStoreAnID) {
  // Created without a collection. Setting an ID then raises no error, but the ID stays empty.
  InterfacePtr<IXQInterface> holder(NewObject<TTestItem>(nullptr)->XQInterface());
  auto* item = static_cast<TTestItem*>(holder->GetObject());
  item->SetID("A");
  EXPECT_EQ(item->ID(), "");
}

// An item made by the collection's item class but never added is indexed by its first ID; the
// collection must then hold its own reference, or the entry outlives the item.
TEST_F(IDCollection, ItemIndexedFirstBySetIDIsReferencedByTheCollection) {
  InterfacePtr<IXQInterface> holder(ItemClassOf<TTestItem>().Create(Collection)->XQInterface());
  auto* item = static_cast<TXQCollectionItem*>(holder->GetObject());
  item->SetID("Late");
  EXPECT_EQ(Collection->FindItemByID("late"), item);
  EXPECT_EQ(item->GetRefCount(), 2);  // the holder's and the collection's
  // The collection's reference is now the only one, so the item lives until it is removed by its
  // ID.
  holder.Reset();
  EXPECT_EQ(ItemDestructions, 0);
  Collection->Remove("Late");
  EXPECT_EQ(ItemDestructions, 1);
}

// Removes two items in each of the three ways. Nobody else references X, so it must die at once. Y
// is kept alive from outside and must come back with no collection and a single reference.
TEST_F(IDCollection, EachRemovalDropsTheCollectionsReference) {
  for (const char* removal : {"Delete", "Remove", "Clear"}) {
    SCOPED_TRACE(removal);
    ItemDestructions = 0;
    TXQCollectionItem* item = Collection->Add();
    item->SetID("X");
    TXQCollectionItem* held = Collection->Add();
    held->SetID("Y");
    InterfacePtr<IXQInterface> keep(held->XQInterface());
    const std::string name = removal;
    if (name == "Delete") {
      Collection->Delete(0);
      // The second item has moved to position 0 after the first deletion.
      Collection->Delete(0);
    } else if (name == "Remove") {
      Collection->Remove("x");
      Collection->Remove("y");
    } else {
      Collection->Clear();
    }
    EXPECT_EQ(ItemDestructions, 1);  // the unreferenced item died at once
    EXPECT_EQ(keep->GetRefCount(), 1);
    EXPECT_EQ(held->Collection(), nullptr);
    EXPECT_EQ(Collection->Count(), 0);
    using Record = std::pair<TXQCollectionItem*, TXQCollectionAction>;
    // Only the surviving item can be looked for by its pointer, and its removal must have been
    // reported exactly once.
    EXPECT_EQ(std::count(Collection->Notified.begin(), Collection->Notified.end(),
                         Record{held, caRemoved}),
              1);
    // Starts the next round with an empty record, since a new item could get the address of one
    // that has died.
    Collection->Notified.clear();
  }
}

TEST_F(IDCollection, InsertAcceptsPositionsUpToCountAndDestroysTheItemOtherwise) {
  TXQCollectionItem* first = Collection->Add();
  // Position 1 equals the count, so this appends. The next insertion goes to the front, which
  // gives front, first, appended.
  TXQCollectionItem* appended = Collection->Insert(1);
  TXQCollectionItem* front = Collection->Insert(0);
  EXPECT_EQ(Collection->Items(0), front);
  EXPECT_EQ(Collection->Items(1), first);
  EXPECT_EQ(Collection->Items(2), appended);
  // With three items, position 4 is one past the last place allowed for insertion. The item is
  // created before the position is refused, so it has to be destroyed again, which the counter
  // shows as 1.
  EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { Collection->Insert(4); },
                                            "List index out of bounds (4)"));
  EXPECT_EQ(ItemDestructions, 1);
  EXPECT_EQ(Collection->Count(), 3);
  EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { Collection->Delete(3); },
                                            "List index out of bounds (3)"));
}

TEST_F(IDCollection, ItemsMayShareAnID) {
  TXQCollectionItem* a = Collection->Add();
  TXQCollectionItem* b = Collection->Add();
  a->SetID("X");
  b->SetID("x");
  EXPECT_EQ(Collection->Count(), 2);
  // Removes one of the two entries. Which one is left open, so the check below accepts either
  // item.
  Collection->Remove("X");
  TXQCollectionItem* left = Collection->FindItemByID("X");
  EXPECT_TRUE(left == a || left == b);
  EXPECT_EQ(ItemDestructions, 1);
}

TEST_F(IDCollection, ChangingTheIDOfOneOfTwoItemsWithTheSameIDLeavesTheOtherIndexed) {
  TXQCollectionItem* a = Collection->Add();
  TXQCollectionItem* b = Collection->Add();
  // Indexed before a, so that a's later entry comes ahead of b's in the chain and a removal by key
  // alone would hit the wrong item.
  b->SetID("X");
  a->SetID("X");  // a's entry now heads the chain of "X"
  b->SetID("Y");  // must drop b's own "X" entry, not a's
  EXPECT_EQ(Collection->FindItemByID("X"), a);
  EXPECT_EQ(Collection->FindItemByID("Y"), b);
  EXPECT_EQ(Collection->Count(), 2);
  EXPECT_EQ(a->Collection(), Collection);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(ItemDestructions, 0);
}

TEST_F(IDCollection, DestroyingTheCollectionReleasesItsItems) {
  TXQCollectionItem* kept = Collection->Add();
  Collection->Add();
  InterfacePtr<IXQInterface> keep(kept->XQInterface());
  // Destroys the collection, so the fixture's Collection pointer must not be used after this. The
  // item without another reference dies with it, and the kept one loses its link to the
  // collection.
  Holder.Reset();
  EXPECT_EQ(ItemDestructions, 1);
  EXPECT_EQ(kept->Collection(), nullptr);
  EXPECT_EQ(keep->GetRefCount(), 1);
}

TEST_F(IDCollection, PublishedMethodsWorkByName) {
  TObject* created = InvokeObjectMethod(*Collection, "Add", {});
  // The call by name returns a plain TObject, so the cast also checks that the collection created
  // its own item class.
  auto* item = dynamic_cast<TTestItem*>(created);
  ASSERT_NE(item, nullptr);
  SetPropValue(*item, "ID", Variant(std::string("Name")));
  EXPECT_EQ(InvokeObjectMethod(*Collection, "FindItemByID", {Variant(std::string("NAME"))}), item);
  InvokeMethod(*Collection, "BeginUpdate", {});
  // Inserts in front of the named item. Removing "name" then leaves the new item at position 0,
  // where the Delete below finds it, and so two items have been destroyed.
  InvokeObjectMethod(*Collection, "Insert", {Variant(0)});
  InvokeMethod(*Collection, "EndUpdate", {});
  EXPECT_EQ(Collection->Count(), 2);
  InvokeMethod(*Collection, "Remove", {Variant(std::string("name"))});
  InvokeMethod(*Collection, "Delete", {Variant(0)});
  EXPECT_EQ(ItemDestructions, 2);
  InvokeObjectMethod(*Collection, "Add", {});
  InvokeMethod(*Collection, "Clear", {});
  EXPECT_EQ(Collection->Count(), 0);
  EXPECT_EQ(ItemDestructions, 3);
}

}  // namespace
}  // namespace tamsora::common
