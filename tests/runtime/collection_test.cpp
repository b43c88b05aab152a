// Ordered item collections: ownership, positions, errors, and filling by name as a host does.

#include "tamsora/collection.h"

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora {
namespace {

using test::ThrowsWithMessage;

// Exercises a collection that creates, orders and owns its items, through typed calls and by
// member name as a host would. TNamedItems hands the TNamedItem class to its base, so Add and
// Insert build items of that class and the downcasts from the base item type hold. Tests compare
// the order of names after each change, and count destructor runs to see who deleted what. That
// count is static, shared by all tests and by every collection in them, so a test can rely on it
// only because SetUp zeroes it.
class TNamedItem : public TCollectionItem {
  TAMSORA_CLASS(TNamedItem, TCollectionItem)
  explicit TNamedItem(TCollection* collection) : TCollectionItem(collection) {}
  ~TNamedItem() override { ++Destroyed; }

  std::string Name;
  std::int32_t Size = 200;
  inline static int Destroyed = 0;
};

TAMSORA_REGISTER_CLASS(TNamedItem, "Tamsora_Test_Collection", [](auto& c) {
  c.Property("Name", &TNamedItem::Name).Property("Size", &TNamedItem::Size);
})

class TNamedItems : public TCollection {
  TAMSORA_CLASS(TNamedItems, TCollection)
  TNamedItems() : TCollection(TCollectionItemClass::Of<TNamedItem>()) {}
  TNamedItem* Item(std::int32_t index) const { return static_cast<TNamedItem*>(Items(index)); }
};

TAMSORA_REGISTER_CLASS(TNamedItems, "Tamsora_Test_Collection")

// An object that publishes an owned collection read-only, as configured classes do.
class THolder : public TObject {
  TAMSORA_CLASS(THolder, TObject)
  TNamedItems* GetItems() const { return Items_.get(); }

 private:
  std::unique_ptr<TNamedItems> Items_ = std::make_unique<TNamedItems>();
};

TAMSORA_REGISTER_CLASS(THolder, "Tamsora_Test_Collection",
                       [](auto& c) { c.ReadOnly("Items", &THolder::GetItems); })

std::vector<std::string> Names(const TNamedItems& items) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < items.Count(); ++i) names.push_back(items.Item(i)->Name);
  return names;
}

class Collection : public ::testing::Test {
 protected:
  // Items left in an earlier test's collection are destroyed after that test's last check, so
  // without this reset their count would carry over.
  void SetUp() override { TNamedItem::Destroyed = 0; }

  TNamedItem* AddNamed(const std::string& name) {
    auto* item = static_cast<TNamedItem*>(Items.Add());
    item->Name = name;
    return item;
  }

  TNamedItems Items;
};

TEST_F(Collection, AHostFillsItByNameThroughThePublishedMembers) {
  THolder holder;
  // The member is published as "Items" but asked for as "items": the lookup ignores case.
  TObject* items = GetObjectProp(holder, "items");
  ASSERT_EQ(items, holder.GetItems());
  for (const char* name : {"INTEGER", "TEXT"}) {
    TObject* item = InvokeObjectMethod(*items, "Add", {});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ClassName(), "TNamedItem");
    SetPropValue(*item, "Name", Variant(name));
    // Size is an integer field given text here, so the write must convert "8" to 8, which is
    // checked below.
    SetPropValue(*item, "Size", Variant("8"));
  }
  // Inserting at 0 shifts INTEGER and TEXT to 1 and 2. Size is never set on this item, so it keeps
  // its default of 200.
  TObject* first = InvokeObjectMethod(*items, "Insert", {Variant(0)});
  SetPropValue(*first, "Name", Variant("BLOB"));

  EXPECT_EQ(InvokeMethod(*items, "Count", {}).AsInteger(), 3);
  EXPECT_EQ(Names(*holder.GetItems()), (std::vector<std::string>{"BLOB", "INTEGER", "TEXT"}));
  EXPECT_EQ(holder.GetItems()->Item(1)->Size, 8);
  EXPECT_EQ(holder.GetItems()->Item(0)->Size, 200);

  InvokeMethod(*items, "Delete", {Variant(1)});
  EXPECT_EQ(Names(*holder.GetItems()), (std::vector<std::string>{"BLOB", "TEXT"}));
  InvokeMethod(*items, "Clear", {});
  EXPECT_EQ(holder.GetItems()->Count(), 0);
  // Delete destroyed INTEGER and Clear the other two: 1 + 2 = 3. The holder is still alive, so its
  // own destructor adds nothing yet.
  EXPECT_EQ(TNamedItem::Destroyed, 3);
}

TEST_F(Collection, ItemsKnowTheirCollectionAndIndex) {
  TNamedItem* a = AddNamed("a");
  TNamedItem* b = AddNamed("b");
  TNamedItem* c = AddNamed("c");
  EXPECT_EQ(a->Collection(), &Items);
  EXPECT_EQ(c->Index(), 2);
  EXPECT_EQ(Items.ItemClass().Name(), "TNamedItem");

  c->SetIndex(0);
  EXPECT_EQ(Names(Items), (std::vector<std::string>{"c", "a", "b"}));
  // The index is the final position, counted with the item already taken out: from c, a, b, moving
  // c to 2 puts it last.
  c->SetIndex(2);
  EXPECT_EQ(Names(Items), (std::vector<std::string>{"a", "b", "c"}));
  // With three items, 3 is out of range here although Insert would accept it, since a move adds no
  // slot. The failed call must leave b at 1.
  EXPECT_THROW(c->SetIndex(3), EListError);
  EXPECT_EQ(b->Index(), 1);

  TNamedItem loose(nullptr);
  EXPECT_EQ(loose.Index(), -1);
}

TEST_F(Collection, InsertPlacesTheItemAndAcceptsTheEnd) {
  AddNamed("a");
  AddNamed("b");
  static_cast<TNamedItem*>(Items.Insert(1))->Name = "mid";
  // The collection holds three items by now, so 3 equals the count and the new item goes at the
  // end.
  static_cast<TNamedItem*>(Items.Insert(3))->Name = "end";
  EXPECT_EQ(Names(Items), (std::vector<std::string>{"a", "mid", "b", "end"}));
}

TEST_F(Collection, BadPositionsRaiseTheListIndexErrorAndChangeNothing) {
  AddNamed("a");
  AddNamed("b");
  struct Case {
    const char* What;
    std::function<void()> Body;
    const char* Message;
  };
  // Two items are present, so 2 is the first bad index for reading or deleting, but 3 is the first
  // for Insert. The last case goes through InvokeMethod and must raise the same error type and
  // text as a direct call.
  const Case cases[] = {
      {"Items past the end", [&] { static_cast<void>(Items.Items(2)); },
       "List index out of bounds (2)"},
      {"Items negative", [&] { static_cast<void>(Items.Items(-1)); },
       "List index out of bounds (-1)"},
      {"Delete past the end", [&] { Items.Delete(2); }, "List index out of bounds (2)"},
      {"Insert past the end", [&] { Items.Insert(3); }, "List index out of bounds (3)"},
      {"Insert negative", [&] { Items.Insert(-1); }, "List index out of bounds (-1)"},
      {"Delete by name", [&] { InvokeMethod(Items, "Delete", {Variant(5)}); },
       "List index out of bounds (5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_TRUE(ThrowsWithMessage<EListError>(c.Body, c.Message));
  }
  EXPECT_EQ(Names(Items), (std::vector<std::string>{"a", "b"}));
  // An Insert that built its item before checking the position and then deleted it would show up
  // in this count.
  EXPECT_EQ(TNamedItem::Destroyed, 0);
}

TEST_F(Collection, OwnsItsItems) {
  {
    TNamedItems local;
    local.Add();
    local.Add();
    local.Delete(0);
    EXPECT_EQ(TNamedItem::Destroyed, 1);
  }
  EXPECT_EQ(TNamedItem::Destroyed, 2);  // the collection's destructor deleted the rest

  TNamedItem* a = AddNamed("a");
  AddNamed("b");
  // The item's destructor has to take it out of Items; otherwise the fixture would delete the same
  // pointer again when Items is destroyed.
  delete a;  // an item deleted directly leaves its collection
  EXPECT_EQ(Names(Items), (std::vector<std::string>{"b"}));
}

TEST_F(Collection, AnItemMovesBetweenCollections) {
  TNamedItems other;
  TNamedItem* a = AddNamed("a");
  AddNamed("b");
  a->SetCollection(&other);
  EXPECT_EQ(Names(Items), (std::vector<std::string>{"b"}));
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(a->Collection(), &other);
  // Detaching with null does not destroy the item. Ownership passes to the caller, hence the
  // explicit delete below.
  a->SetCollection(nullptr);
  EXPECT_EQ(other.Count(), 0);
  delete a;
}

}  // namespace
}  // namespace tamsora
