// The client dataset's views over its records: index order, filter, range, Locate and Lookup,
// aggregates, auto-increment numbering, string widths, nested datasets and the change hook.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clientdata/client_data_set.h"
#include "packet_samples.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata::test {
namespace {

using F = TFieldType;
using tamsora::test::ThrowsWithMessage;
using tamsora::test::ThrowsWithPrefix;
using TIds = std::vector<std::int32_t>;

// Five records (Id, Name, City, Amount):
//   1 bob   Oslo   3.0 | 2 Carl Bergen NULL | 3 alice Oslo 1.5 | 4 NULL Bergen 2.0 | 5 Alice
//   Oslo 2.0
class DataSetViewTest : public ::testing::Test {
 protected:
  // Google Test builds a fresh fixture for each test, so the five records are made anew and
  // changes in one test do not reach another. First() at the end is needed because Add leaves the
  // cursor on the record it posted last.
  void SetUp() override {
    D.AddFieldDef("Id", F::ftInteger, 0, true);
    D.AddFieldDef("Name", F::ftString, 20);
    D.AddFieldDef("City", F::ftString, 20);
    D.AddFieldDef("Amount", F::ftFloat);
    D.CreateDataSet();
    Add(1, "bob", "Oslo", 3.0);
    Add(2, "Carl", "Bergen", std::nullopt);
    Add(3, "alice", "Oslo", 1.5);
    Add(4, std::nullopt, "Bergen", 2.0);
    Add(5, "Alice", "Oslo", 2.0);
    D.First();
  }
  // A nullopt skips the write, and the untouched field is posted as NULL; this is how records 2
  // and 4 get their NULL Amount and Name. If the posted record is shown, it is current afterwards,
  // which several tests rely on.
  void Add(std::int32_t id, std::optional<std::string> name, std::string city,
           std::optional<double> amount) {
    D.Append();
    D.FieldByName("Id").SetAsInteger(id);
    if (name) D.FieldByName("Name").SetAsString(*name);
    D.FieldByName("City").SetAsString(city);
    if (amount) D.FieldByName("Amount").SetAsFloat(*amount);
    D.Post();
  }
  // The ids in navigation order, checked against RecordCount and record numbers on the way.
  TIds Ids() {
    // The walk leaves the cursor at the end, so a test that cares about the current record has to
    // check CurrentId and RecNo before it calls Ids. The checks are EXPECT and not ASSERT because
    // the fatal form cannot be used in a function that returns a value.
    TIds ids;
    for (D.First(); !D.Eof(); D.Next()) {
      EXPECT_EQ(D.RecNo(), static_cast<std::int32_t>(ids.size()) + 1);
      ids.push_back(D.FieldByName("Id").GetAsInteger());
    }
    // An empty view skips the loop, so this demands a RecordCount of 0 and IsEmpty true together.
    EXPECT_EQ(D.RecordCount(), static_cast<std::int32_t>(ids.size()));
    EXPECT_EQ(D.IsEmpty(), ids.empty());
    return ids;
  }
  std::int32_t CurrentId() { return D.FieldByName("Id").GetAsInteger(); }
  TClientDataSet D;
};

TEST_F(DataSetViewTest, IndexFieldNamesOrdersTheRecordsAndLeavesThePacketAsItWas) {
  // Both packet forms are taken before any index is set. They carry the records in store order, so
  // an index that rearranged the store itself instead of the view would show up as a difference
  // here.
  const std::string packet = D.GetXMLData();
  const std::vector<std::uint8_t> binary = D.GetData();
  // DESC belongs to the one field it follows. In "City;Amount DESC" the cities still ascend:
  // Bergen gives 4 (2.0) then 2, whose NULL sorts last when descending, and Oslo gives 1, 5, 3 for
  // 3.0, 2.0, 1.5. Equal keys keep store order, so "name nocase" puts alice (3) before Alice (5).
  // Field names ignore case, blanks around names are dropped, and an empty list means store order.
  const struct {
    const char* Names;
    TIds Expected;
  } cases[] = {
      {"Name", {4, 5, 2, 3, 1}},  // NULL first, then bytes: upper case before lower
      {"name nocase", {4, 3, 5, 1, 2}},
      {"Name DESC", {1, 3, 2, 5, 4}},
      {"City;Amount DESC", {4, 2, 1, 5, 3}},
      {"Amount;Id DESC", {2, 3, 5, 4, 1}},
      {" City ; Id ", {2, 4, 1, 3, 5}},
      {"", {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    D.SetIndexFieldNames(c.Names);
    EXPECT_EQ(D.IndexFieldNames(), c.Names);
    EXPECT_EQ(Ids(), c.Expected) << c.Names;
    EXPECT_EQ(D.GetXMLData(), packet) << c.Names;
    EXPECT_EQ(D.GetData(), binary) << c.Names;
  }
}

TEST_F(DataSetViewTest, AFaultyIndexListChangesNothing) {
  D.SetIndexFieldNames("Name");
  // Builds a list of 5001 entries. Each names a real field, so it is the size of the list that
  // must be refused, not its contents.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "Id;";
  many += "Id";
  // The short lists fail for different reasons: an unknown field, an empty entry between
  // separators, an unknown word after the name, a separator with no name, and a direction given
  // more than once.
  for (const std::string& names :
       {std::string("Nope"), std::string("Name;;Id"), std::string("Name UP"), std::string(";"),
        std::string("Name DESC DESC DESC DESC"), many}) {
    EXPECT_THROW(D.SetIndexFieldNames(names), XQException) << names.substr(0, 40);
    // A refused list must leave both the stored text and the order in force as they were, so the
    // text and the walk are checked after each throw.
    EXPECT_EQ(D.IndexFieldNames(), "Name");
    EXPECT_EQ(Ids(), (TIds{4, 5, 2, 3, 1})) << names.substr(0, 40);
  }
}

TEST_F(DataSetViewTest, TheIndexFollowsAppendsPostsFieldWritesAndDeletes) {
  // Without case the start order is 4, 3, 5, 1, 2. "Bea" falls after the two Alices and before
  // bob, hence record number 4 for the new record.
  D.SetIndexFieldNames("Name NOCASE");
  Add(6, "Bea", "Oslo", 1.0);
  EXPECT_EQ(CurrentId(), 6);  // the posted record stays current at its place
  EXPECT_EQ(D.RecNo(), 4);
  EXPECT_EQ(Ids(), (TIds{4, 3, 5, 6, 1, 2}));

  ASSERT_TRUE(D.Locate("Id", std::vector<Variant>{Variant(2)}));
  D.Edit();
  // "Aaron" sorts after the NULL and before the Alices, so record 2 goes from the last place to
  // the second. The cursor goes with the record and does not stay at the old number.
  D.FieldByName("Name").SetAsString("Aaron");
  D.Post();
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(D.RecNo(), 2);
  EXPECT_EQ(Ids(), (TIds{4, 2, 3, 5, 6, 1}));

  // A write while browsing moves the record as a post does.
  D.Last();
  // Last() put the cursor on bob (1). "abe" belongs between "Aaron" and "alice", so the record
  // moves to number 3 without Edit or Post.
  D.FieldByName("Name").SetAsString("abe");
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(D.RecNo(), 3);
  EXPECT_EQ(Ids(), (TIds{4, 2, 1, 3, 5, 6}));

  // Ids() ran to the end, so the cursor is set again; number 3 is record 1 in the present order.
  // After the delete, number 3 is record 3.
  D.SetRecNo(3);
  D.Delete();
  EXPECT_EQ(CurrentId(), 3);  // the next record takes the cursor
  EXPECT_EQ(Ids(), (TIds{4, 2, 3, 5, 6}));
  // Dropping the index brings back store order. The edits moved records in the view but not in the
  // store, so 2 is still first.
  D.SetIndexFieldNames("");
  EXPECT_EQ(Ids(), (TIds{2, 3, 4, 5, 6}));
}

TEST_F(DataSetViewTest, ChangingTheViewKeepsTheCurrentRecordWhileItIsShown) {
  ASSERT_TRUE(D.Locate("Id", std::vector<Variant>{Variant(3)}));
  // Descending by name gives 1, 3, 2, 5, 4, so record 3 goes from number 3 to number 2 and stays
  // current.
  D.SetIndexFieldNames("Name DESC");
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(D.RecNo(), 2);
  // The text has no effect on the view until SetFiltered(true). Once filtering is on, a new text
  // applies at once, as the later tests that call SetFilter again rely on.
  D.SetFilter("City = 'Bergen'");
  D.SetFiltered(true);
  EXPECT_EQ(D.RecNo(), 1);  // record 3 is hidden: the first shown one is current
  EXPECT_EQ(CurrentId(), 2);
}

TEST_F(DataSetViewTest, LocateFindsTheSameRecordOnAnIndexAndWithout) {
  // Each search that succeeds matches exactly one of the five records. That lets one expected id
  // hold under every index, whatever order the view is in; searches with several matches have a
  // test of their own below.
  const struct {
    const char* Fields;
    std::vector<Variant> Values;
    TLocateOptions Options;
    std::optional<std::int32_t> Expected;
  } cases[] = {
      {"Name", {Variant("alice")}, {}, 3},
      {"Name", {Variant("ALICE")}, {}, std::nullopt},
      {"name", {Variant("CARL")}, {.CaseInsensitive = true}, 2},
      {"Name", {Variant("Ca")}, {.PartialKey = true}, 2},
      {"Name", {Variant("Ca")}, {}, std::nullopt},
      {"Name", {Variant("BO")}, {.CaseInsensitive = true, .PartialKey = true}, 1},
      {"Name", {Variant::Null()}, {}, 4},
      {"City;Amount", {Variant("Oslo"), Variant(2.0)}, {}, 5},
      {"City;Amount", {Variant("Oslo"), Variant(2.5)}, {}, std::nullopt},
      {"Amount", {Variant("1.5")}, {}, 3},
      {"Id", {Variant(5)}, {}, 5},
  };
  // The indexes include ones led by the searched field, ones with case folding or descending
  // order, and ones that do not help the search. The answer must not depend on which of these is
  // in force.
  for (const char* index :
       {"", "Name", "Name NOCASE", "Name DESC", "City;Amount", "Amount DESC", "Id DESC"}) {
    D.SetIndexFieldNames(index);
    for (const auto& c : cases) {
      // Starting from the last record makes a successful search move in most cases, and gives a
      // known place that a failed search has to leave unchanged.
      D.Last();
      const std::int32_t before = CurrentId();
      const bool found = D.Locate(c.Fields, c.Values, c.Options);
      EXPECT_EQ(found, c.Expected.has_value()) << index << " / " << c.Fields;
      EXPECT_EQ(CurrentId(), c.Expected.value_or(before)) << index << " / " << c.Fields;
      EXPECT_FALSE(D.Bof() && D.Eof());
    }
  }
}

TEST_F(DataSetViewTest, LocateFindsTheFirstMatchInViewOrder) {
  // Without case "alice" matches records 3 and 5, so the answer depends on view order: in store
  // order 3 comes first.
  const TLocateOptions caseless{.CaseInsensitive = true};
  ASSERT_TRUE(D.Locate("Name", std::vector<Variant>{Variant("alice")}, caseless));
  EXPECT_EQ(CurrentId(), 3);
  D.SetIndexFieldNames("Name DESC NOCASE");  // the binary search must find the first of equals
  ASSERT_TRUE(D.Locate("Name", std::vector<Variant>{Variant("ALICE")}, caseless));
  EXPECT_EQ(CurrentId(), 3);
  // In byte order the view is 4, 5, 2, 3, 1. The two caseless matches, 5 and 3, are parted by
  // Carl, so they do not form one block that a search by halves could rely on. The first in view
  // order is 5.
  D.SetIndexFieldNames("Name");
  ASSERT_TRUE(D.Locate("Name", std::vector<Variant>{Variant("alice")}, caseless));
  EXPECT_EQ(CurrentId(), 5);
  D.SetFilter("Id <> 5");
  D.SetFiltered(true);
  ASSERT_TRUE(D.Locate("Name", std::vector<Variant>{Variant("alice")}, caseless));
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_FALSE(D.Locate("Id", std::vector<Variant>{Variant(5)}));  // hidden records are not found
}

TEST_F(DataSetViewTest, LookupAnswersWithoutMovingTheCursor) {
  D.SetRecNo(2);
  EXPECT_EQ(D.Lookup("Name", std::vector<Variant>{Variant("bob")}, "City").AsString(), "Oslo");
  // Several result fields come back as one array in the order asked for. The integer 2 matches the
  // float 2.0 of record 4; record 2 is also in Bergen, but its NULL Amount does not match. Record
  // 4 has no name, hence the NULL in second place.
  const Variant both =
      D.Lookup("City;Amount", std::vector<Variant>{Variant("Bergen"), Variant(2)}, "Id;Name");
  ASSERT_TRUE(both.IsArray());
  const std::vector<Variant> values = both.AsArray();
  ASSERT_EQ(values.size(), 2U);
  EXPECT_EQ(values[0].AsInteger(), 4);
  EXPECT_TRUE(values[1].IsNull());
  // No match gives NULL and not an exception. A caller cannot tell this from a matching record
  // whose result field is NULL, as values[1] above shows.
  EXPECT_TRUE(D.Lookup("Name", std::vector<Variant>{Variant("nobody")}, "Id").IsNull());
  EXPECT_TRUE(D.Lookup("Name", std::vector<Variant>{Variant("CA")}, "Id").IsNull());
  EXPECT_EQ(D.Lookup("Name", std::vector<Variant>{Variant("CA")}, "Id",
                     {.CaseInsensitive = true, .PartialKey = true}),
            Variant(2));
  EXPECT_EQ(D.RecNo(), 2);
  // The number of key values must equal the number of key fields, while an unknown result field is
  // reported by its name.
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { (void)D.Lookup("Name;City", std::vector<Variant>{Variant("bob")}, "Id"); },
      "Locate: 1 values for 2 fields"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { (void)D.Lookup("Name", std::vector<Variant>{Variant("bob")}, "Nope"); },
      "Field 'Nope' not found"));
}

TEST_F(DataSetViewTest, AFilterHidesRecordsFromNavigationAndCounts) {
  // A comparison with NULL does not select the record, not even in negated form: "Name not like
  // '%l%'" yields bob (1) but not record 4, whose name is NULL. Text compares by bytes unless the
  // flag is set, so "Name > 'b'" leaves out Carl as well as both Alices.
  const struct {
    const char* Expression;
    bool CaseInsensitive;
    TIds Expected;
  } cases[] = {
      {"Amount > 1.5", false, {1, 4, 5}},
      {"City = 'Oslo' and not (Amount < 2)", false, {1, 5}},
      {"Name is null or Amount is null", false, {2, 4}},
      {"Name IS NOT NULL AND Amount IS NOT NULL", false, {1, 3, 5}},
      {"Name like 'a%'", false, {3}},
      {"Name like 'a%'", true, {3, 5}},
      {"Name like '_a%'", false, {2}},
      {"Name not like '%l%'", false, {1}},
      {"Name = 'ALICE'", true, {3, 5}},
      {"[City] <> 'Oslo'", false, {2, 4}},
      {"Id >= 2 and Id <= 4", false, {2, 3, 4}},
      {"2 < Id and 4 >= Id", false, {3, 4}},
      {"Amount < Id", false, {3, 4, 5}},
      {"Id = 1 or Id = 3 or Id = 5 or Id = 7", false, {1, 3, 5}},
      {"not not Id = 2", false, {2}},
      {"Name > 'b'", false, {1}},
      {"Amount = 9", false, {}},
  };
  for (const auto& c : cases) {
    D.SetFilterCaseInsensitive(c.CaseInsensitive);
    D.SetFilter(c.Expression);
    D.SetFiltered(true);
    EXPECT_EQ(Ids(), c.Expected) << c.Expression;
    // Switching filtering off must bring back all five records in store order, so one case cannot
    // affect the next.
    D.SetFiltered(false);
    EXPECT_EQ(Ids(), (TIds{1, 2, 3, 4, 5})) << c.Expression;
  }
}

TEST_F(DataSetViewTest, AFaultyFilterIsRefusedWithWhereAndKeepsTheOneBefore) {
  D.SetFilter("Id < 3");
  D.SetFiltered(true);
  // Two ways to nest too deeply. Positions count from 1, so the 65th bracket is at 65; "not "
  // takes four characters, so 64 of them fill 256 and the 65th starts at 257.
  const std::string deep = std::string(200, '(') + "Id = 1" + std::string(200, ')');
  std::string nots;
  for (int i = 0; i < 100; ++i) nots += "not ";
  // Each message gives the place where reading failed. For missing input that is one past the end:
  // "Amount >" has 8 characters, so the operand is missed at 9. For unterminated text it is the
  // opening quote, at 8 in "Name = 'x".
  const struct {
    std::string Expression;
    const char* Message;
  } cases[] = {
      {"Amount >", "Filter expression: operand expected at position 9"},
      {"Nope = 1", "Filter expression: field 'Nope' not found at position 1"},
      {"(Id = 1", "Filter expression: ')' expected at position 8"},
      {"1 = 1", "Filter expression: a comparison needs a field at position 1"},
      {"Name like 5", "Filter expression: a quoted pattern expected at position 11"},
      {"Id like 'x'", "Filter expression: 'like' needs a text field at position 1"},
      {"Name = 'x", "Filter expression: unterminated text at position 8"},
      {"Id = 1 Id", "Filter expression: unexpected 'Id' at position 8"},
      {"Id = null", "Filter expression: use 'is null' to test for NULL at position 6"},
      {"Name = Id",
       "Filter expression: fields of different kinds cannot be compared at position 1"},
      {deep, "Filter expression: nested deeper than 64 levels at position 65"},
      {nots + "Id = 1", "Filter expression: nested deeper than 64 levels at position 257"},
      {std::string(20000, ' '),
       "Filter expression: longer than 16384 characters at position 16385"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { D.SetFilter(c.Expression); }, c.Message))
        << c.Expression.substr(0, 40);
    // The refused text must replace neither the stored expression nor the one being applied, so
    // the view still shows records 1 and 2.
    EXPECT_EQ(D.Filter(), "Id < 3");
    EXPECT_EQ(Ids(), (TIds{1, 2}));
  }
  // A literal that does not convert to its field's type is refused with that conversion's error.
  EXPECT_TRUE(
      ThrowsWithPrefix<XQException>([&] { D.SetFilter("Id = 'x'"); }, "Filter expression: "));
}

TEST_F(DataSetViewTest, TheFilterFollowsEditsAndTheCursorMovesOffAHiddenRecord) {
  D.SetIndexFieldNames("Id DESC");
  D.SetFilter("City = 'Oslo'");
  D.SetFiltered(true);
  EXPECT_EQ(Ids(), (TIds{5, 3, 1}));
  Add(6, "dan", "Bergen", 1.0);  // posted but not shown
  EXPECT_EQ(Ids(), (TIds{5, 3, 1}));
  Add(7, "eve", "Oslo", 1.0);
  EXPECT_EQ(CurrentId(), 7);
  EXPECT_EQ(D.RecNo(), 1);
  // The view is now 7, 5, 3, 1, so number 2 is record 5. Moving it to Bergen hides it on Post, and
  // the cursor keeps its number and lands on record 3, which has moved up.
  D.SetRecNo(2);
  D.Edit();
  D.FieldByName("City").SetAsString("Bergen");
  D.Post();
  EXPECT_EQ(D.RecNo(), 2);
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(Ids(), (TIds{7, 3, 1}));
  // With no record shown, Bof and Eof are both true and the record number is 0. A field write has
  // nothing to act on and must throw instead of reaching a hidden record.
  D.SetFilter("Id > 100");
  EXPECT_TRUE(D.IsEmpty());
  EXPECT_TRUE(D.Bof());
  EXPECT_TRUE(D.Eof());
  EXPECT_EQ(D.RecNo(), 0);
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { D.FieldByName("Id").SetAsInteger(1); },
                                             "No current record"));
}

TEST_F(DataSetViewTest, ARangeShowsASliceOfTheCurrentIndex) {
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { D.SetRange(std::vector<Variant>{Variant("Oslo")}, {}); },
                                     "A range needs an index (IndexFieldNames)"));
  D.SetIndexFieldNames("City;Amount");
  // The index order is 2, 4, 3, 5, 1. Both bounds are inclusive, an empty bound leaves that side
  // open, and a bound may name just the leading fields: "Oslo" alone covers each Amount in that
  // city. From (Bergen, 2) on, record 2 drops out because its NULL sorts below 2.
  const struct {
    std::vector<Variant> Start;
    std::vector<Variant> End;
    TIds Expected;
  } cases[] = {
      {{Variant("Oslo")}, {Variant("Oslo")}, {3, 5, 1}},
      {{Variant("Oslo"), Variant(2)}, {Variant("Oslo"), Variant(3)}, {5, 1}},
      {{}, {Variant("Bergen")}, {2, 4}},
      {{Variant("Bergen"), Variant(2)}, {}, {4, 3, 5, 1}},
      {{Variant("P")}, {Variant("Z")}, {}},
  };
  for (const auto& c : cases) {
    D.SetRange(c.Start, c.End);
    EXPECT_EQ(Ids(), c.Expected);
  }
  D.SetRange(std::vector<Variant>{Variant("Oslo")}, std::vector<Variant>{Variant("Oslo")});
  // The range stays in force for new records: 6 falls inside and sorts first with 0.5, while 7 is
  // stored but hidden until CancelRange.
  Add(6, "dan", "Oslo", 0.5);
  Add(7, "eve", "Bergen", 0.5);
  EXPECT_EQ(Ids(), (TIds{6, 3, 5, 1}));
  // Filter and range work together. Of 6, 3, 5, 1 in the range, only 5 and 1 reach an Amount of 2.
  D.SetFilter("Amount >= 2");
  D.SetFiltered(true);
  EXPECT_EQ(Ids(), (TIds{5, 1}));
  D.SetFiltered(false);
  D.CancelRange();
  EXPECT_EQ(Ids(), (TIds{2, 7, 4, 6, 3, 5, 1}));
  D.SetRange(std::vector<Variant>{Variant("Oslo")}, {});
  D.SetIndexFieldNames("Id");  // the range belonged to the index before
  EXPECT_EQ(Ids(), (TIds{1, 2, 3, 4, 5, 6, 7}));
  // A bound may not hold more values than the index has fields; here there are two for the single
  // field Id.
  EXPECT_THROW(D.SetRange(std::vector<Variant>{Variant(1), Variant(2)}, {}), XQException);
}

TEST_F(DataSetViewTest, AggregatesStayCurrentAsRecordsChange) {
  struct TCase {
    TAggregateKind Kind;
    const char* Field;
    Variant Before;  // over the five records
    Variant After;   // over 1, 2, 4 and 6 after the changes below
  };
  // Aggregates skip NULL. Before the changes four records have an Amount, so the sum is 3.0 + 1.5
  // + 2.0 + 2.0 = 8.5 and the average 8.5 / 4 = 2.125. Afterwards only 4 and 6 have one: 2.0 +
  // 12.0 = 14.0, average 7.0. Sums of an integer field are 64-bit integers, those of a float field
  // are floats.
  const TCase cases[] = {
      {TAggregateKind::Count, "Amount", Variant(4), Variant(2)},
      {TAggregateKind::Count, "Name", Variant(4), Variant(3)},
      {TAggregateKind::Sum, "Amount", Variant(8.5), Variant(14.0)},
      {TAggregateKind::Sum, "Id", Variant(std::int64_t{15}), Variant(std::int64_t{13})},
      {TAggregateKind::Min, "Amount", Variant(1.5), Variant(2.0)},
      {TAggregateKind::Max, "Amount", Variant(3.0), Variant(12.0)},
      {TAggregateKind::Min, "Name", Variant("Alice"), Variant("Carl")},
      {TAggregateKind::Max, "Name", Variant("bob"), Variant("zed")},
      {TAggregateKind::Avg, "Amount", Variant(2.125), Variant(7.0)},
  };
  std::vector<std::size_t> handles;
  for (const TCase& c : cases) handles.push_back(D.AddAggregate(c.Kind, c.Field));
  // Reading the values before the changes means that the second round tests updating of results
  // already worked out. Deleting record 3 takes away the minimum 1.5, and the new one, 2.0, has to
  // come from the records left.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(D.AggregateValue(handles[i]), cases[i].Before) << i;
  }
  Add(6, "zed", "Oslo", 12.0);  // folded in at once
  ASSERT_TRUE(D.Locate("Id", std::vector<Variant>{Variant(3)}));
  D.Delete();  // the minimum goes
  ASSERT_TRUE(D.Locate("Id", std::vector<Variant>{Variant(1)}));
  D.FieldByName("Amount").Clear();  // a write while browsing
  D.SetFilter("Id <> 5");
  D.SetFiltered(true);  // aggregates cover the shown records only
  for (std::size_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(D.AggregateValue(handles[i]), cases[i].After) << i;
  }
  D.SetFilter("Id > 100");
  // Over an empty view a count is 0, but a sum is NULL and not 0.
  EXPECT_EQ(D.AggregateValue(handles[0]), Variant(0));
  EXPECT_TRUE(D.AggregateValue(handles[2]).IsNull());
  EXPECT_THROW((void)D.AddAggregate(TAggregateKind::Sum, "Name"), XQException);
  EXPECT_THROW((void)D.AggregateValue(99), EListError);
}

TEST(DataSetWideText, IndexAndFilterOrderAndMatchWideTextByItsUnits) {
  // The filter texts below are narrow strings in which the bytes C3 89 stand for É. They match the
  // wide field only when read as UTF-8, so the code page is set before they are parsed.
  TCodePageScope scope(runtime::kCodePageUtf8);
  TClientDataSet d;
  d.AddFieldDef("Id", F::ftInteger);
  d.AddFieldDef("W", F::ftWideString, 10);
  d.CreateDataSet();
  const std::u16string words[] = {u"\u00C9mile", u"\u00E9clair", u"zo\u00EB"};
  for (std::int32_t i = 0; i < 3; ++i) {
    d.Append();
    d.FieldByName("Id").SetAsInteger(i + 1);
    d.FieldByName("W").SetAsVariant(Variant(words[i]));
    d.Post();
  }
  const auto ids = [&] {
    TIds found;
    for (d.First(); !d.Eof(); d.Next()) found.push_back(d.FieldByName("Id").GetAsInteger());
    return found;
  };
  // By code unit z (7A) comes before É (C9) and é (E9), hence 3, 1, 2. Folding makes the two
  // accented letters equal, so the next letter decides and "éclair" goes before "Émile". The first
  // two cases also show that an empty filter hides nothing while filtering is on.
  const struct {
    const char* Index;
    const char* Filter;
    bool CaseInsensitive;
    TIds Expected;
  } cases[] = {
      {"W", "", false, {3, 1, 2}},
      {"W NOCASE", "", false, {3, 2, 1}},  // Z before the folded É
      {"", "W like '\xC3\x89%'", false, {1}},
      {"", "W like '\xC3\x89%'", true, {1, 2}},
      {"W DESC", "W > 'a'", false, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    d.SetIndexFieldNames(c.Index);
    d.SetFilterCaseInsensitive(c.CaseInsensitive);
    d.SetFilter(c.Filter);
    d.SetFiltered(true);
    EXPECT_EQ(ids(), c.Expected) << c.Index << " / " << c.Filter;
  }
  d.SetFilter("");
  d.SetIndexFieldNames("W NOCASE");
  // "ÉCL" matches "éclair" only if the accented letter is folded along with the plain ones and the
  // key may be a prefix.
  EXPECT_TRUE(d.Locate("W", std::vector<Variant>{Variant(u"\u00C9CL")},
                       {.CaseInsensitive = true, .PartialKey = true}));
  EXPECT_EQ(d.FieldByName("Id").GetAsInteger(), 2);
}

TEST(DataSetAutoInc, AppendsNumberTheAutoIncrementFieldPastEveryNumberHeld) {
  const std::string head =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"ID\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
      "<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"8\"/></FIELDS>";
  // The next number is one past the highest held: rows 5, 9 and one without a number give 10. If
  // the packet states a next value above the numbers held, as 20 over 5, counting starts there.
  const struct {
    std::string Packet;  // empty: a dataset made by CreateDataSet
    std::vector<std::int32_t> Expected;
  } cases[] = {
      {"", {1, 2, 3}},
      {head + "<PARAMS/></METADATA><ROWDATA><ROW ID=\"5\"/><ROW ID=\"9\"/><ROW/></ROWDATA>"
              "</DATAPACKET>",
       {10, 11, 12}},
      {head + "<PARAMS AUTOINCVALUE=\"20\"/></METADATA><ROWDATA><ROW ID=\"5\"/></ROWDATA>"
              "</DATAPACKET>",
       {20, 21, 22}},
  };
  for (const auto& c : cases) {
    TClientDataSet d;
    if (c.Packet.empty()) {
      d.AddFieldDef("ID", F::ftAutoInc);
      d.AddFieldDef("N", F::ftString, 8);
      d.CreateDataSet();
    } else {
      d.SetXMLData(c.Packet);
    }
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < 3; ++i) {
      d.Append();
      d.FieldByName("N").SetAsString("x");
      d.Post();
      numbers.push_back(d.FieldByName("ID").GetAsInteger());
      // The second record goes before the third is appended. Taking the highest number still held
      // plus one would give 1, 2, 2 in the first case instead of 1, 2, 3.
      if (i == 1) d.Delete();  // a deleted number is not given again
    }
    EXPECT_EQ(numbers, c.Expected) << c.Packet;
  }
}

TEST(DataSetStringWidth, LongerStringsAreCutToTheirWidthOrRefused) {
  // Wide values are compared through AsString, and the narrow samples hold UTF-8 bytes, so the
  // code page has to be fixed before either is used.
  TCodePageScope scope(runtime::kCodePageUtf8);
  // Width counts bytes for narrow fields and UTF-16 units for wide ones. "a" with é is 3 bytes, so
  // a cut at 2 would split the é, and the whole character goes. The emoji is two units, so a width
  // of 2 likewise leaves just "a". Width 0 means no limit.
  const struct {
    TFieldType Type;
    std::int32_t Width;
    Variant Value;
    std::string Truncated;  // as GetAsString reads it
  } cases[] = {
      {F::ftString, 5, Variant("abcdefg"), "abcde"},
      {F::ftString, 5, Variant("abcde"), "abcde"},
      {F::ftString, 2, Variant("a\xC3\xA9"), "a"},  // never half a UTF-8 character
      {F::ftFixedChar, 3, Variant("wxyz"), "wxy"},
      {F::ftWideString, 3, Variant(u"abcd"), "abc"},
      {F::ftWideString, 2, Variant(u"a\U0001F600"), "a"},  // never half a surrogate pair
      {F::ftString, 0, Variant(std::string(300, 'q')), std::string(300, 'q')},
  };
  for (const auto& c : cases) {
    for (const TStringOverflow overflow : {TStringOverflow::Truncate, TStringOverflow::Refuse}) {
      TClientDataSet d;
      d.AddFieldDef("S", c.Type, c.Width);
      d.CreateDataSet();
      d.SetStringOverflow(overflow);
      d.Append();
      d.FieldByName("S").SetAsString("ok");
      // A value fits when truncation would leave it unchanged. "abcde" in a width of 5 therefore
      // has to be accepted under Refuse too, which guards the exact limit.
      const bool fits = c.Truncated == c.Value.AsString();
      if (overflow == TStringOverflow::Refuse && !fits) {
        EXPECT_TRUE(ThrowsWithMessage<XQException>(
            [&] { d.FieldByName("S").SetAsVariant(c.Value); },
            "Field 'S' holds at most " + std::to_string(c.Width) + " characters"));
        EXPECT_THROW(d.FieldByName("S").SetAsString(c.Value.AsString()), XQException);
        // A refused write must leave the value from before in place, neither cut nor cleared.
        EXPECT_EQ(d.FieldByName("S").GetAsString(), "ok");
        continue;
      }
      d.FieldByName("S").SetAsVariant(c.Value);
      EXPECT_EQ(d.FieldByName("S").GetAsString(), c.Truncated);
      // The same value goes in again as a string, so both ways of writing must cut alike, and the
      // last check shows that Post keeps the result.
      d.FieldByName("S").SetAsString(c.Value.AsString());
      d.Post();
      EXPECT_EQ(d.FieldByName("S").GetAsString(), c.Truncated);
    }
  }
}

// Two orders: the first has the lines pen (3) and ink (1), the second an empty Lines element. The
// nested field declares its own columns, and its rows use the tag ROWLines.
constexpr const char* kOrders =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"No\" fieldtype=\"i4\"/><FIELD attrname=\"Lines\" fieldtype=\"nested\">"
    "<FIELDS><FIELD attrname=\"Item\" fieldtype=\"string\" WIDTH=\"10\"/>"
    "<FIELD attrname=\"Qty\" fieldtype=\"i4\"/></FIELDS><PARAMS/></FIELD></FIELDS><PARAMS/>"
    "</METADATA><ROWDATA><ROW No=\"1\"><Lines><ROWLines Item=\"pen\" Qty=\"3\"/>"
    "<ROWLines Item=\"ink\" Qty=\"1\"/></Lines></ROW><ROW No=\"2\"><Lines></Lines></ROW>"
    "</ROWDATA></DATAPACKET>";

TEST(DataSetNested, ANestedFieldOpensAsADataSetAndTakesItsRecordsBack) {
  TClientDataSet orders;
  orders.SetXMLData(kOrders);
  // Opens the lines of the current order, No 1, with the field name matched without case. The
  // caller owns the returned dataset, which takes its own index, aggregates and edits.
  std::unique_ptr<TClientDataSet> lines = orders.NestedDataSet("lines");
  ASSERT_EQ(lines->RecordCount(), 2);
  lines->SetIndexFieldNames("Item");
  lines->First();
  EXPECT_EQ(lines->FieldByName("Item").GetAsString(), "ink");
  EXPECT_EQ(lines->FieldByName("Qty").GetAsInteger(), 1);
  const std::size_t total = lines->AddAggregate(TAggregateKind::Sum, "Qty");
  EXPECT_EQ(lines->AggregateValue(total).AsInteger(), 4);

  lines->Append();
  lines->FieldByName("Item").SetAsString("pad");
  lines->FieldByName("Qty").SetAsInteger(2);
  lines->Post();
  // Writes the three lines into the order that is current in orders, so the cursor there must
  // still be on the order they came from. Reloading from XML then shows that they became part of
  // the packet.
  orders.StoreNestedDataSet("Lines", *lines);
  TClientDataSet reloaded;
  reloaded.SetXMLData(orders.GetXMLData());
  EXPECT_EQ(reloaded.NestedDataSet("Lines")->RecordCount(), 3);
  EXPECT_EQ(
      reloaded.NestedDataSet("Lines")->Lookup("Item", std::vector<Variant>{Variant("pad")}, "Qty"),
      Variant(2));

  orders.Next();
  EXPECT_TRUE(orders.NestedDataSet("Lines")->IsEmpty());
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { (void)orders.NestedDataSet("No"); },
                                             "Field 'No' holds no nested dataset"));
  // This dataset has Item but no Qty, so its layout differs from that of the Lines field and
  // storing it must be refused.
  TClientDataSet other;
  other.AddFieldDef("Item", F::ftString, 10);
  other.CreateDataSet();
  EXPECT_THROW(orders.StoreNestedDataSet("Lines", other), XQException);
}

// Keeps the notifications in order of arrival, so that one comparison checks their kind, position,
// number and sequence.
class TChangeRecorder : public IRecordObserver {
 public:
  void RecordChanged(TRecordChange change, std::size_t storeIndex) override {
    Seen.emplace_back(change, storeIndex);
  }
  std::vector<std::pair<TRecordChange, std::size_t>> Seen;
};

TEST_F(DataSetViewTest, ObserversLearnOfEveryChangeByStorePosition) {
  TChangeRecorder recorder;
  D.AddRecordObserver(recorder);
  D.SetIndexFieldNames("Name DESC");  // record numbers differ from store positions now
  // The field writes made while the record is being appended are not reported one by one; the post
  // gives a single Appended.
  Add(6, "zoe", "Oslo", 1.0);         // store position 5, shown first
  D.SetRecNo(2);                      // bob, store position 0
  D.Edit();
  D.FieldByName("City").SetAsString("Rome");
  D.Post();
  // Outside an edit the field write is a complete change of its own, which gives the second
  // Changed for position 0. With Edit, the report comes once for the whole post.
  D.FieldByName("Amount").SetAsFloat(4.0);
  D.Cancel();  // nothing to cancel while browsing: no change
  D.Delete();
  D.SetXMLData(D.GetXMLData());
  // D belongs to the fixture and outlives the local recorder, so the recorder is detached before
  // it goes away. The append that follows must add nothing to Seen.
  D.RemoveRecordObserver(recorder);
  D.Append();
  D.FieldByName("Id").SetAsInteger(9);
  D.Post();
  using C = TRecordChange;
  const std::vector<std::pair<C, std::size_t>> expected = {
      {C::Appended, 5}, {C::Changed, 0}, {C::Changed, 0}, {C::Removing, 0}, {C::Reset, 0}};
  EXPECT_EQ(recorder.Seen, expected);
}

}  // namespace
}  // namespace tamsora::clientdata::test
