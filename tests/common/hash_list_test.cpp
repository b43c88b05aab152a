/*
 * Exercises string-keyed hash lists, both the plain one and the sortable ones that also keep their
 * entries in order and hold objects or interfaces. The tests add entries, then look them up by key
 * and by position, because the hash chains and the ordered list must agree after each insertion,
 * removal or failure. Destruction counters and reference counts show who owns a value and when it
 * is released. One test makes array allocation fail through a replaced operator new[], which
 * applies to the whole program but fails only while a flag of the current thread is set.
 */
#include "common/hash_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "counting_object.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

// Array allocations fail while FailArrayNew is set: the ordered list of a hash list is the
// only array the tests allocate then. The matching deletes keep allocation kinds paired.
namespace {
// Thread-local, so raising the flag does not disturb allocations made by other threads.
thread_local bool FailArrayNew = false;
}  // namespace
// Passes the request on to the plain operator new, which is why the array deletes below hand their
// blocks to the plain operator delete.
void* operator new[](std::size_t size) {
  if (FailArrayNew) throw std::bad_alloc();
  return ::operator new(size);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }

namespace tamsora::common {
namespace {

using tamsora::test::ThrowsWithMessage;
using test::TCountedObject;
using test::TDestructions;

// prefix followed by the decimal number, built by appending (the operator+ of a literal and a
// temporary string trips GCC 12's -Wrestrict at -O3).
std::string NumberedKey(std::string_view prefix, int number) {
  std::string key(prefix);
  key += std::to_string(number);
  return key;
}

// A plain object that counts its destructions.
class TCountedPlain : public TObject {
 public:
  // The counter belongs to the caller and must outlive the object, whose destructor writes to it.
  explicit TCountedPlain(int* destructions) : Destructions_(destructions) {}
  ~TCountedPlain() override { ++*Destructions_; }

 private:
  int* Destructions_;
};

// Returns an object that nobody references yet, so the first reference a list or pointer takes is
// also the one whose release destroys it.
IInterface* NewCounted(TDestructions& destructions) {
  return NewObject<TCountedObject>(&destructions)->XQInterface();
}

// The threshold is the number of entries the list takes before it grows. Both values checked here
// are 70 percent of the bucket count rounded down: 97 gives 67 and 193 gives 135.
TEST(HashList, GrowsToTheNextPrimeWhenTheSixtyEighthEntryIsAdded) {
  TSortableHashStringObjectList list(97);
  EXPECT_EQ(list.GrowThreshold(), 67U);
  // Keys 0 to 66 make 67 entries, which reaches the threshold without passing it. The next
  // addition is the one that grows the table.
  for (int i = 0; i < 67; ++i) list.AddObject(NumberedKey("key", i), nullptr);
  EXPECT_EQ(list.BucketCount(), 97U);
  list.AddObject("key67", nullptr);
  EXPECT_EQ(list.BucketCount(), 193U);
  EXPECT_EQ(list.GrowThreshold(), 135U);
  for (int i = 0; i < 68; ++i) {
    ASSERT_TRUE(list.ContainsKey(NumberedKey("KEY", i))) << i;  // rehashed from stored hashes
    ASSERT_EQ(list.IndexOf(NumberedKey("key", i).c_str()), i);
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.BucketCount(), 193U);  // never shrinks
  // Clear gives up the ordered list's storage, although the buckets stay at their grown size.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(HashList, PassesThroughThePrimeTableAsItGrows) {
  TStringKeyHashList list(97);
  std::int32_t index = -1;
  for (int i = 0; i < 3000; ++i) list.Add(NumberedKey("k", i), nullptr, index);
  // 3000 entries are fewer than 3079 buckets, yet the table has moved on to 6151, because growth
  // starts well before there is one entry per bucket.
  EXPECT_EQ(list.BucketCount(), 6151U);  // 97, 193, 389, 769, 1543, 3079, 6151
  EXPECT_EQ(list.Count(), 3000);
}

TEST(HashList, FoldsOnlyAsciiLettersUnlessCaseSensitive) {
  TSortableHashStringObjectList list(97);
  // The integers only lend their addresses as distinct values. The list does not own objects
  // unless told to, so the fake pointers are compared but not destroyed.
  int a = 0;
  int b = 0;
  list.AddObject("Field", reinterpret_cast<TObject*>(&a));
  list.AddObject("caf\xE9", reinterpret_cast<TObject*>(&b));
  EXPECT_EQ(list.FindObject("fIELD"), reinterpret_cast<TObject*>(&a));
  // Only the letters c, a and f differ in case here. The byte E9 is the same in both keys, while
  // C9 in the next lookup is a different byte and so a different key.
  EXPECT_EQ(list.FindObject("CAF\xE9"), reinterpret_cast<TObject*>(&b));
  EXPECT_EQ(list.FindObject("caf\xC9"), nullptr);   // bytes 128-255 are not folded
  EXPECT_EQ(list.AddObject("FIELD", nullptr), -1);  // dupIgnore: the same key

  TStringKeyHashList exact(97);
  exact.SetCaseSensitive(true);
  std::int32_t index = -1;
  exact.Add("Field", nullptr, index);
  EXPECT_TRUE(exact.ContainsKey("Field"));
  EXPECT_FALSE(exact.ContainsKey("field"));
}

TEST(HashList, EmptyKeyIsAValidKey) {
  TSortableHashStringObjectList list(97);
  int value = 0;
  // An empty string is stored like other keys and gets position 0. A null key is a different case,
  // and the list refuses it.
  EXPECT_EQ(list.AddObject("", reinterpret_cast<TObject*>(&value)), 0);
  EXPECT_EQ(list.FindObject(""), reinterpret_cast<TObject*>(&value));
  EXPECT_STREQ(list.GetItem(0)->Key, "");
  list.Remove("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(HashList, KeyIsCopiedIntoTheEntry) {
  TSortableHashStringObjectList list(97);
  {
    std::string key = "transient";
    list.AddObject(key, nullptr);
    // Overwriting the string and then destroying it would spoil the entry if the list had kept a
    // pointer to the caller's text.
    key.assign("overwritten");
  }
  EXPECT_TRUE(list.ContainsKey("transient"));
  EXPECT_STREQ(list.GetItem(0)->Key, "transient");
}

TEST(HashList, RawAdditionStoresOrCopiesAsTheLengthsSay) {
  TSortableHashStringObjectList list(97);
  static const char kCallerKey[] = "caller";
  char value[] = "payload";
  std::int32_t index = -1;
  // With both lengths 0 the entry keeps the two pointers as they are, so the key and value must
  // stay valid for as long as the entry is used.
  THashEntry* kept = list.Add(kCallerKey, value, index, 0, 0);
  EXPECT_EQ(kept->Key, kCallerKey);  // length 0: the caller's text itself
  EXPECT_EQ(kept->Value, value);
  EXPECT_EQ(index, 0);

  index = -1;
  // The lengths leave out the terminating zero: 6 for "copied" and 7 for "payload", since sizeof
  // also counts the zero.
  THashEntry* copied = list.Add("copied", value, index, 6, sizeof value - 1);
  // Changes the source after the addition. The copied entry still reads "payload", while the first
  // entry shares this array and sees the change.
  value[0] = 'X';
  EXPECT_NE(copied->Key, nullptr);
  EXPECT_STREQ(copied->Key, "copied");
  EXPECT_STREQ(static_cast<const char*>(copied->Value), "payload");  // copy plus its zero
  EXPECT_EQ(list.FindValue("COPIED"), copied->Value);
  EXPECT_EQ(list.FindValue("absent"), nullptr);
  EXPECT_EQ(list.IndexOf("copied"), 1);
  EXPECT_EQ(list.GetValueAt(0), value);
}

TEST(HashList, ValueCopyTooLargeForAnyBlockIsRefusedBeforeAnythingIsWritten) {
  TSortableHashStringObjectList list(97);
  char value[] = "v";
  std::int32_t index = -1;
  // Nine more bytes would already wrap this size around to 0, and a block far too small would then
  // be requested. The refusal has to come before the entry is linked, so the count stays 0 and the
  // key is not found.
  EXPECT_THROW(list.Add("key", value, index, 3, SIZE_MAX - 8), std::bad_alloc);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.ContainsKey("key"));
}

// Each setting gets a fresh list. By default a duplicate is ignored and reported as -1, dupAccept
// gives it a position of its own, and dupError raises an exception and leaves the list as it was.
// "k" and "K" count as the same key.
TEST(HashList, DuplicatesFollowTheDuplicatesSetting) {
  int first = 0;
  int second = 0;
  auto* firstObject = reinterpret_cast<TObject*>(&first);
  auto* secondObject = reinterpret_cast<TObject*>(&second);
  {
    TSortableHashStringObjectList list(97);
    list.AddObject("k", firstObject);
    EXPECT_EQ(list.AddObject("K", secondObject), -1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FindObject("k"), firstObject);
  }
  {
    TSortableHashStringObjectList list(97);
    list.SetDuplicates(dupAccept);
    list.AddObject("k", firstObject);
    EXPECT_EQ(list.AddObject("K", secondObject), 1);
    EXPECT_EQ(list.Count(), 2);
    // Either object is accepted here, so this test does not fix which of two equal keys a lookup
    // finds.
    TObject* found = list.FindObject("k");
    EXPECT_TRUE(found == firstObject || found == secondObject);
  }
  {
    TSortableHashStringObjectList list(97);
    list.SetDuplicates(dupError);
    list.AddObject("k", firstObject);
    EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { list.AddObject("k", secondObject); },
                                             "The key is not unique in the list"));
    // Repeats the refused addition to check the class of the exception. The derived class has to
    // be caught first, because the handler for the base class would take it too.
    try {
      list.AddObject("k", secondObject);
    } catch (const XQException&) {
      ADD_FAILURE() << "raised the module's exception class instead of the base class";
    } catch (const Exception&) {
    }
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FindObject("k"), firstObject);
  }
}

TEST(HashList, LookupOfAnAbsentKeyWithTheSameHashFindsNothing) {
  TStringKeyHashList list(97);
  // The two keys collide only because letters are folded to upper case for hashing: 65 * 33 + 66
  // and 66 * 33 + 33 are both 2211. Folded to lower case they would give 3299 and 3267, and the
  // test would no longer have a shared hash to work on.
  ASSERT_EQ(list.HashKey("AB"), list.HashKey("B!"));  // 65*33+66 == 66*33+33
  std::int32_t index = -1;
  list.Add("AB", nullptr, index);
  EXPECT_FALSE(list.ContainsKey("B!"));
  list.Add("B!", nullptr, index);
  EXPECT_EQ(list.Find("B!")->Key, std::string("B!"));
  EXPECT_EQ(list.Find("ab")->Key, std::string("AB"));
  // Both entries sit in the same chain, so the removal must compare the key text and leave the
  // neighbour linked.
  list.Remove("B!");
  EXPECT_TRUE(list.ContainsKey("AB"));
  EXPECT_FALSE(list.ContainsKey("B!"));
}

TEST(HashList, NilKeysAreNeitherAddedNorFound) {
  TStringKeyHashList list(97);
  // Starts at 5 so that the -1 checked below can only have been written by Add.
  std::int32_t index = 5;
  EXPECT_EQ(list.Add(static_cast<const char*>(nullptr), nullptr, index, 0, 0), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.Find(static_cast<const char*>(nullptr)), nullptr);
  list.Remove(static_cast<const char*>(nullptr), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(HashList, InsertObjectAcceptsPositionsUpToCount) {
  TSortableHashStringObjectList list(97);
  list.AddObject("a", nullptr);
  list.AddObject("c", nullptr);
  // From a, c the insertions give a, b, c, then a, b, c, d, and finally first, a, b, c, d.
  list.InsertObject(1, "b", nullptr);
  list.InsertObject(3, "d", nullptr);  // Count: appends
  list.InsertObject(0, "first", nullptr);
  std::vector<std::string> keys;
  for (std::int32_t i = 0; i < list.Count(); ++i) keys.emplace_back(list.GetItem(i)->Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"first", "a", "b", "c", "d"}));
  EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { list.InsertObject(6, "x", nullptr); },
                                            "List index out of bounds (6)"));
  EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { list.InsertObject(-1, "x", nullptr); },
                                            "List index out of bounds (-1)"));
  // The refused insertions must not leave the key behind in the hash chains either.
  EXPECT_FALSE(list.ContainsKey("x"));
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { list.GetItem(5); }, "List index out of bounds (5)"));
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { list.Delete(-1); }, "List index out of bounds (-1)"));
}

TEST(HashList, RemovalKeepsTheOrderOfTheOtherEntries) {
  TSortableHashStringObjectList list(97);
  for (const char* key : {"a", "b", "c", "d"}) list.AddObject(key, nullptr);
  // Leaves a, c, d, so "d" has moved down to position 2 by the time of the next call.
  list.Remove("B");
  list.Delete(2);  // "d"
  list.Remove("absent");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.GetItem(0)->Key, "a");
  EXPECT_STREQ(list.GetItem(1)->Key, "c");
  EXPECT_EQ(list.IndexOf("C"), 1);
  EXPECT_EQ(list.IndexOf("b"), -1);
  EXPECT_FALSE(list.ContainsKey("d"));
}

TEST(HashList, DeleteRemovesTheEntryAtThatPositionAmongDuplicateKeys) {
  int destroyed = 0;
  TSortableHashStringObjectList list(97);
  list.SetDuplicates(dupAccept);
  list.SetOwnsObjects(true);
  auto* older = new TCountedPlain(&destroyed);
  auto* newer = new TCountedPlain(&destroyed);
  list.AddObject("id", older);
  list.AddObject("ID", newer);  // found first by key: it heads the chain
  // Position 0 holds the older object, while a lookup by key would find the newer one. Deleting by
  // way of the key would therefore destroy the wrong entry.
  list.Delete(0);
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.ObjectAt(0), newer);
  EXPECT_EQ(list.FindObject("id"), newer);
  list.Clear();
  EXPECT_EQ(destroyed, 2);
}

TEST(HashList, PositionsNeedAnOrderedList) {
  TStringKeyHashList list(97);
  std::int32_t index = -1;
  list.Add("a", nullptr, index);
  EXPECT_EQ(index, -1);  // no position without an order
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { list.GetItem(0); }, "List index out of bounds (0)"));
}

TEST(HashList, InterfaceListHoldsOneReferencePerEntryInOrder) {
  TDestructions destructions;
  {
    TSortableHashStringInterfaceList list(97);
    // Plain pointers without references of their own: they are compared, and they stay valid only
    // while the list holds the objects.
    std::vector<IInterface*> added;
    for (int i = 0; i < 5; ++i) {
      added.push_back(NewCounted(destructions));
      EXPECT_EQ(list.AddInterface(NumberedKey("f", i), added.back()), i);
    }
    // "F0" matches "f0", so the addition is refused. Had it taken a reference to the second
    // object, the count of 3 expected in the next loop would be 4 for that one.
    EXPECT_EQ(list.AddInterface("F0", added[1]), -1);  // present: nothing taken
    for (int i = 0; i < 5; ++i) {
      InterfacePtr<IInterface> at = list.InterfaceAt(i);
      EXPECT_EQ(at.Get(), added[static_cast<std::size_t>(i)]);
      EXPECT_EQ(at.Query<IXQInterface>()->GetRefCount(), 3);  // list, at, the query
    }
    EXPECT_EQ(list.FindInterface("F3").Get(), added[3]);
    EXPECT_FALSE(list.FindInterface("f9"));
    list.Remove("f0");
    EXPECT_EQ(destructions.Count, 1);
    // With "f0" gone, "f1" is at position 0. After this call three entries remain, so position 3
    // is the first invalid one.
    list.Delete(0);  // "f1"
    EXPECT_EQ(destructions.Count, 2);
    EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { list.InterfaceAt(3); },
                                              "List index out of bounds (3)"));
  }
  EXPECT_EQ(destructions.Count, 5);  // the list's destruction released the rest
}

TEST(HashList, ObjectListDestroysObjectsOnlyWhenToldTo) {
  int destroyed = 0;
  {
    TSortableHashStringObjectList list(97);
    // Declared after the list, so it dies first, while the entry "c" still points at it. This
    // works only as long as a list that does not own its objects leaves the pointers alone.
    TCountedPlain kept(&destroyed);
    list.AddObject("a", &kept);
    list.AddObject("b", &kept);
    list.Remove("a");
    list.Clear();
    list.AddObject("c", &kept);
  }                         // OwnsObjects false and no handler: the list never destroyed it
  EXPECT_EQ(destroyed, 1);  // only the stack object's own end

  destroyed = 0;
  {
    TSortableHashStringObjectList list(97);
    list.SetOwnsObjects(true);
    list.AddObject("a", new TCountedPlain(&destroyed));
    list.AddObject("b", new TCountedPlain(&destroyed));
    list.AddObject("c", new TCountedPlain(&destroyed));
    // Destroys one object at once. The other two go with the list, which makes three.
    list.Remove("a");
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(HashList, FreeObjectHandlerDecidesAndItsFailuresAreSwallowed) {
  int destroyed = 0;
  // Declared before the list, as is the counter, so both still exist if the list calls the handler
  // during its own destruction.
  std::vector<std::string> seen;
  TSortableHashStringObjectList list(97);
  list.SetOwnsObjects(true);
  list.SetOnFreeObject([&](THashStringObjectList& sender, TObject* obj, bool& freeIt) {
    EXPECT_EQ(&sender, &list);
    EXPECT_TRUE(freeIt);  // preset to OwnsObjects
    seen.push_back(obj == nullptr ? "nil" : "obj");
    // The size already includes this call. Call 1 declines, call 2 agrees and then throws, and
    // call 3 agrees.
    freeIt = seen.size() != 1;  // keep the first, free the rest
    if (seen.size() == 2) throw Exception("handler failed");
  });
  // Lives on the stack, so the handler has to decline it on the first call, or the list would
  // delete it.
  TCountedPlain kept(&destroyed);
  list.AddObject("kept", &kept);
  auto* fails = new TCountedPlain(&destroyed);
  list.AddObject("fails", fails);  // the handler throws before the list frees it
  auto* freed = new TCountedPlain(&destroyed);
  list.AddObject("freed", freed);
  list.AddObject("nil", nullptr);  // no value: no handler call
  list.Remove("kept");
  EXPECT_EQ(destroyed, 0);
  EXPECT_NO_THROW(list.Remove("fails"));
  EXPECT_EQ(list.Count(), 2);  // the entry went all the same
  list.Remove("freed");
  EXPECT_EQ(destroyed, 1);
  // The handler threw before the list could free this object, so it was dropped from the list
  // alive and the test has to delete it.
  delete fails;
  // Only the entry without an object is left, so clearing adds no fourth record.
  list.Clear();
  EXPECT_EQ(seen, (std::vector<std::string>{"obj", "obj", "obj"}));
}

TEST(HashList, FailingToExtendTheOrderUnlinksAndReleasesTheNewEntry) {
  TDestructions destructions;
  TSortableHashStringInterfaceList list(97);
  for (int i = 0; i < 4; ++i) list.AddInterface(NumberedKey("k", i), NewCounted(destructions));
  // Four entries fill the ordered list exactly, so the fifth needs a new array, and that is the
  // allocation made to fail.
  ASSERT_EQ(list.Capacity(), 4);
  // Keeps its own reference, so the object survives when the list gives up the failed entry.
  InterfacePtr<IInterface> extra(NewCounted(destructions));
  FailArrayNew = true;
  // The result is stored and checked only after the flag is down, so that the array allocations of
  // the checks themselves cannot fail. The list reports the failure as -1 instead of letting the
  // exception out.
  const std::int32_t position = list.AddInterface("k4", extra.Get());
  FailArrayNew = false;
  EXPECT_EQ(position, -1);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_FALSE(list.ContainsKey("k4"));
  // The two references are the one held by extra and the one taken by the query itself.
  EXPECT_EQ(extra.Query<IXQInterface>()->GetRefCount(), 2);  // no reference kept by the list
  EXPECT_EQ(list.AddInterface("k4", extra.Get()), 4);        // and the list still works
  EXPECT_EQ(list.Capacity(), 8);
}

}  // namespace
}  // namespace tamsora::common
