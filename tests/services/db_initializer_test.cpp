// The database initializer on a real SQLite provider: each compare type, left-to-right
// combination without short cut, every condition evaluated before any statement, and the
// statements applied together or not at all.
#include "services/db_initializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "sqlite/provider_fixture.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::services {
namespace {

using sqlite::test::ProviderTest;

// Gives each test an active provider, a table with two records and an empty initializer. The
// helpers below build its nested collections and read back the log and the table.
class InitializerTest : public ProviderTest {
 protected:
  // The base set-up runs first because the following lines use the provider.
  void SetUp() override {
    ProviderTest::SetUp();
    Provider->SetActive(true);
    ASSERT_EQ(Provider->ExecSQL("create table items (id integer, name text)"), 0);
    // Inserting two records also returns 0, so the result is not a count of affected rows.
    ASSERT_EQ(Provider->ExecSQL("insert into items values (1, 'one'), (2, 'two')"), 0);
    Initializer = common::NewObject<TDBInitializer>();
    InitializerReference = InterfacePtr<IDBInitializer>(Initializer);
    // Cleared last, so the table set-up does not appear in the steps a test compares.
    Log->Clear();
  }

  // A new initialization whose one condition runs query with one compare, and its statements.
  TInitialization& AddInitialization(const std::string& query, TCompareType type,
                                     const std::string& field, const std::string& expect,
                                     const std::vector<std::string>& statements) {
    // Add returns the general item type, so each level is cast to the item class of its
    // collection.
    auto& initialization = *static_cast<TInitialization*>(Initializer->GetInitializations()->Add());
    auto& condition = *static_cast<TCondition*>(initialization.GetConditions()->Add());
    condition.GetCompares()->QuerySQL = query;
    AddCompare(*condition.GetCompares(), type, field, expect);
    // An empty list leaves the initialization without any statement item, which is a different
    // case from items with blank text.
    for (const std::string& sql : statements) {
      static_cast<TSQLItem*>(initialization.GetExecuteSQL()->Add())->SQL = sql;
    }
    return initialization;
  }

  // The conjunction joins an item to the result of the items before it. The default is "and".
  static TCompareItem& AddCompare(TCompares& compares, TCompareType type, const std::string& field,
                                  const std::string& expect,
                                  TConjunctionType conjunction = TConjunctionType::jtJunction) {
    auto& item = *static_cast<TCompareItem*>(compares.Add());
    item.CompareType = type;
    item.FieldName = field;
    item.ExpectValue = expect;
    item.ConjunctionType = conjunction;
    return item;
  }

  // The log without the provider's own transaction statements (which it reports as SQL too).
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& line : Logged()) {
      // Only these three prefixes are dropped. The "Transaction" lines stay, so tests can still
      // see where a transaction begins and how it ends.
      if (line.starts_with("SQL BEGIN") || line.starts_with("SQL COMMIT") ||
          line.starts_with("SQL ROLLBACK")) {
        continue;
      }
      steps.push_back(line);
    }
    return steps;
  }

  // This query is logged as well, so a test must take its steps before it asks for the names.
  std::string Names() {
    auto data = Provider->OpenSQL("select group_concat(name, ',') as names from items");
    return data->GetAsString("names");
  }

  // Borrowed pointer for calls on the class. The reference below it owns the object.
  TDBInitializer* Initializer = nullptr;
  InterfacePtr<IDBInitializer> InitializerReference;
};

struct TCompareCase {
  TCompareType Type;
  const char* Field;
  const char* Expect;
  bool Holds;
};

TEST_F(InitializerTest, EachCompareTypeTestsTheFirstRecordAsText) {
  using T = TCompareType;
  // Values compare as text without regard to case: "10" is not greater than "9" because "1" sorts
  // before "9", and "b" counts as equal to "B". A trailing space does matter. For ' x' against "x"
  // neither ctEqual nor ctNotEqual holds, so one is not simply the opposite of the other. A blank
  // field name counts as not existing, and a missing field does not equal empty text.
  const TCompareCase cases[] = {
      {T::ctFieldNotExist, "missing", "", true},
      {T::ctFieldNotExist, "x", "", false},
      {T::ctFieldNotExist, " ", "", true},
      {T::ctFieldExist, "x", "", true},
      {T::ctFieldExist, "missing", "", false},
      {T::ctFieldExist, "", "", false},
      {T::ctGreater, "ten", "9", false},
      {T::ctGreater, "low", "A", true},
      {T::ctEqual, "lead", "x", false},
      {T::ctNotEqual, "lead", "x", false},
      {T::ctEqual, "x", "X", true},
      {T::ctEqual, "x", "x ", false},
      {T::ctNotEqual, "x", "y", true},
      {T::ctEqualOrGreater, "x", "X", true},
      {T::ctEqualOrGreater, "low", "bb", false},
      {T::ctLess, "low", "bb", true},
      {T::ctLess, "low", "B", false},
      {T::ctqualOrLess, "low", "B", true},
      {T::ctqualOrLess, "ten", "1", false},
      {T::ctEqual, "missing", "", false},
  };
  auto data = Provider->OpenSQL("select ' x' as lead, '10' as ten, 'b' as low, 'x' as x");
  TCompares compares;
  for (const TCompareCase& c : cases) {
    // The items pile up in one collection, but each is evaluated alone, so earlier cases have no
    // influence.
    const TCompareItem& item = AddCompare(compares, c.Type, c.Field, c.Expect);
    EXPECT_EQ(item.DoCompare(data.Get()), c.Holds)
        << TypeInfoOf<TCompareType>().GetEnumName(static_cast<int>(c.Type)) << " " << c.Field << " "
        << c.Expect;
  }
  // Look-up by name uses the exact spelling of the enumerator. An unknown name gives -1.
  EXPECT_EQ(TypeInfoOf<TCompareType>().GetEnumValue("ctqualOrLess"), 7);
  EXPECT_EQ(TypeInfoOf<TCompareType>().GetEnumValue("ctEqualOrLess"), -1);
  EXPECT_EQ(TypeInfoOf<TConjunctionType>().GetEnumValue("jtDisjunction"), 1);
}

TEST_F(InitializerTest, AQueryWithoutRecordsHoldsForNoCompareType) {
  // The values run from 0 to 7, which covers all eight compare types.
  for (int type = 0; type <= static_cast<int>(TCompareType::ctqualOrLess); ++type) {
    TCompares compares;
    compares.QuerySQL = "select * from items where id < 0";
    // Even ctFieldNotExist on a missing field fails here, because having no record decides the
    // result before the compare type does.
    AddCompare(compares, static_cast<TCompareType>(type), "missing", "");
    EXPECT_FALSE(compares.DoCompare(Provider.Get())) << type;
  }
  TCompares blank;
  // White space and line breaks alone count as no query, and the result is false even for a
  // compare on a missing field.
  blank.QuerySQL = " \r\n";
  AddCompare(blank, TCompareType::ctFieldNotExist, "missing", "");
  EXPECT_FALSE(blank.DoCompare(Provider.Get()));
}

TEST_F(InitializerTest, ItemsCombineLeftToRightWithoutShortCut) {
  // A, B (or), C (and) gives (A or B) and C.
  for (int bits = 0; bits < 8; ++bits) {
    // The three bits run through all eight combinations. With only A true (bits = 1) the result is
    // false, whereas the usual precedence, A or (B and C), would give true.
    const bool a = (bits & 1) != 0, b = (bits & 2) != 0, c = (bits & 4) != 0;
    // The query has the single column id, so the choice of field name decides whether an item
    // holds.
    const auto pick = [](bool holds) { return holds ? "id" : "missing"; };
    TCompares compares;
    compares.QuerySQL = "select id from items";
    AddCompare(compares, TCompareType::ctFieldExist, pick(a), "", TConjunctionType::jtDisjunction);
    AddCompare(compares, TCompareType::ctFieldExist, pick(b), "", TConjunctionType::jtDisjunction);
    AddCompare(compares, TCompareType::ctFieldExist, pick(c), "", TConjunctionType::jtJunction);
    EXPECT_EQ(compares.DoCompare(Provider.Get()), (a || b) && c) << a << b << c;
  }
  // Conditions: every condition runs its query, even after a false one joined by "and".
  TConditions conditions;
  // The first condition fails and the second holds, joined by the default "and". The result is
  // settled after the first, yet both queries must appear in the log.
  auto& first = *static_cast<TCondition*>(conditions.Add());
  first.GetCompares()->QuerySQL = "select 1 as one";
  AddCompare(*first.GetCompares(), TCompareType::ctFieldExist, "missing", "");
  auto& second = *static_cast<TCondition*>(conditions.Add());
  second.GetCompares()->QuerySQL = "select 2 as two";
  AddCompare(*second.GetCompares(), TCompareType::ctFieldExist, "two", "");
  Log->Clear();
  EXPECT_FALSE(conditions.Check(Provider.Get()));
  EXPECT_EQ(Logged(), (std::vector<std::string>{"SQL select 1 as one", "SQL select 2 as two"}));
  // Only the second condition changes: false or true now gives true.
  second.ConjunctionType = TConjunctionType::jtDisjunction;
  EXPECT_TRUE(conditions.Check(Provider.Get()));
  // Without a provider the check answers false and does not throw.
  EXPECT_FALSE(conditions.Check(nullptr));
}

TEST_F(InitializerTest, ConditionsAreAllEvaluatedBeforeStatementsRunInOneTransaction) {
  // The first initialization's statements would make the second's condition false.
  AddInitialization("select count(*) as n from items", TCompareType::ctEqual, "n", "2",
                    {"insert into items values (3, 'three')", "   "});
  // This condition needs a count of 2. Checked after the first insert it would see 3, and "four"
  // would be missing from the table.
  AddInitialization("select count(*) as n from items", TCompareType::ctEqual, "n", "2",
                    {"insert into items values (4, 'four')"});
  Initializer->Initialize(Provider.Get());
  // Both queries come before the transaction begins, and the blank statement leaves no line.
  EXPECT_EQ(Steps(), (std::vector<std::string>{
                         "SQL select count(*) as n from items",
                         "SQL select count(*) as n from items",
                         "Transaction 0",
                         "SQL insert into items values (3, 'three')",
                         "SQL insert into items values (4, 'four')",
                         "Transaction 1",
                     }));
  EXPECT_EQ(Names(), "one,two,three,four");
}

TEST_F(InitializerTest, AFailingStatementRollsEveryStatementBackAndIsNotReported) {
  // The first two statements succeed and the third names a table that does not exist, so there is
  // real work to undo.
  AddInitialization("select 1 as one", TCompareType::ctFieldExist, "one", "",
                    {"insert into items values (3, 'three')", "delete from items where id = 1",
                     "insert into nowhere values (1)"});
  EXPECT_NO_THROW(Initializer->Initialize(Provider.Get()));
  const std::vector<std::string> steps = Steps();
  ASSERT_FALSE(steps.empty());
  // A rollback ends the log with 2, where the successful run above ends with 1.
  EXPECT_EQ(steps.back(), "Transaction 2");
  EXPECT_FALSE(Provider->InTransaction());
  EXPECT_EQ(Names(), "one,two");
}

TEST_F(InitializerTest,
       NothingCollectedBeginsNoTransactionAndAnInitializationWithoutStatementsRunsNoQuery) {
  // Three ways to collect nothing: a condition that holds but has only blank statements, an
  // initialization without statement items, and a real statement whose condition fails.
  AddInitialization("select 1 as one", TCompareType::ctFieldExist, "one", "", {" ", "\t"});
  AddInitialization("select 2 as two", TCompareType::ctFieldExist, "two", "", {});
  AddInitialization("select 3 as three", TCompareType::ctFieldExist, "missing", "",
                    {"delete from items"});
  Initializer->Initialize(Provider.Get());
  // The first query still runs, so it is the presence of statement items that counts and not their
  // text. The second has none and is skipped.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"SQL select 1 as one", "SQL select 3 as three"}));
  EXPECT_EQ(Names(), "one,two");
  EXPECT_NO_THROW(Initializer->Initialize(nullptr));
}

TEST_F(InitializerTest, CollectionPhaseErrorsLeaveInitializeBeforeAnythingRan) {
  // The condition has a query but no compare item, so evaluation fails on index 0 of an empty
  // list.
  auto& withoutCompares = *static_cast<TInitialization*>(Initializer->GetInitializations()->Add());
  static_cast<TCondition*>(withoutCompares.GetConditions()->Add())->GetCompares()->QuerySQL =
      "select 1 as one";
  // The statement is needed to reach the error, since an initialization without statements does
  // not evaluate its conditions.
  static_cast<TSQLItem*>(withoutCompares.GetExecuteSQL()->Add())->SQL = "delete from items";
  EXPECT_TRUE(test::ThrowsWithMessage<EListError>([&] { Initializer->Initialize(Provider.Get()); },
                                                  "List index out of bounds (0)"));

  // Removes the failing entry, which would otherwise throw before the next case is reached.
  Initializer->GetInitializations()->Clear();
  AddInitialization("select 1 as one", TCompareType::ctFieldExist, "one", "",
                    {"delete from items"});
  // The first initialization holds and has its delete ready when this query fails. The table must
  // still be complete afterwards, which shows that no statement runs during collection.
  AddInitialization("select * from nowhere", TCompareType::ctFieldExist, "x", "",
                    {"delete from items"});
  // A failing query reaches the caller, unlike a failing statement, which is rolled back without
  // an exception.
  EXPECT_THROW(Initializer->Initialize(Provider.Get()), ESqliteException);
  EXPECT_EQ(Names(), "one,two");
  EXPECT_FALSE(Provider->InTransaction());
}

}  // namespace
}  // namespace tamsora::services
