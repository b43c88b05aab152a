// Row-to-object mapping through the rows of a result set filled by hand, into a host class
// declared with the class-descriptor API.

#include "data/fill_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "hand_filled_cells.h"
#include "runtime/code_page.h"
#include "sqlite/code_page_scope.h"
#include "sqlite/sqlite_data_set.h"
#include "sqlite/sqlite_data_types.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"

namespace tamsora::sqlite::fill_test {

// The order counts: the tests expect the text 2 to select clBlue, the element with ordinal 2.
enum class TColor : std::uint8_t { clRed, clGreen, clBlue };
TAMSORA_ENUM(TColor, "clRed", "clGreen", "clBlue")
enum class TFlag : std::uint8_t { a, b, c };
// Each element's ordinal is its bit position in a TSet, so a is 1, b is 2 and c is 4 in the
// patterns compared below.
TAMSORA_ENUM(TFlag, "a", "b", "c")

class THostRecord : public TObject {
  TAMSORA_CLASS(THostRecord, TObject)

  std::int32_t Id = 0;
  std::int16_t Small = 0;
  std::string Name;
  TShortString Short;
  bool Active = false;
  TColor Color = TColor::clRed;
  TSet<TFlag> Flags;
  // Starts at a value other than zero, so that a zero written by a fill can be told from an
  // untouched field.
  std::int64_t Big = -1;
  double Score = 0;
  float Ratio = 0;
  Currency Amount;
  TDateTime When;
  char Initial = '?';
  char16_t WideInitial = u'?';
  std::u16string WideName;
  Variant Any;
  // Starts with one element, so that an unwanted assignment or clearing would be noticed.
  std::vector<std::int32_t> Numbers{9};
  THostRecord* Child = nullptr;
  std::int32_t Fixed = 5;  // published read-only
  std::int32_t Checked = 1;
  std::string Later;

  // Rejects negative values.
  void SetChecked(std::int32_t value) {
    // Throws before the assignment, so a rejected value leaves Checked as it was.
    if (value < 0) throw XQException("Checked must not be negative");
    Checked = value;
  }
  std::int32_t GetFixed() const { return Fixed; }
};

// Adds one property to an inherited set, so that a fill has to reach both the properties of the
// base class and its own.
class THostEmployee : public THostRecord {
  TAMSORA_CLASS(THostEmployee, THostRecord)
  std::string Dept;
};

// The names given here are the ones that columns are matched with. Fixed is published with a
// getter alone, so it cannot be written. Checked is read from the field but written through
// SetChecked, which lets a test provoke an exception in the middle of a fill.
TAMSORA_REGISTER_CLASS(THostRecord, "Tamsora_Test_Host", [](auto& c) {
  c.Property("Id", &THostRecord::Id)
      .Property("Small", &THostRecord::Small)
      .Property("Name", &THostRecord::Name)
      .Property("Short", &THostRecord::Short)
      .Property("Active", &THostRecord::Active)
      .Property("Color", &THostRecord::Color)
      .Property("Flags", &THostRecord::Flags)
      .Property("Big", &THostRecord::Big)
      .Property("Score", &THostRecord::Score)
      .Property("Ratio", &THostRecord::Ratio)
      .Property("Amount", &THostRecord::Amount)
      .Property("When", &THostRecord::When)
      .Property("Initial", &THostRecord::Initial)
      .Property("WideInitial", &THostRecord::WideInitial)
      .Property("WideName", &THostRecord::WideName)
      .Property("Any", &THostRecord::Any)
      .Property("Numbers", &THostRecord::Numbers)
      .Property("Child", &THostRecord::Child)
      .ReadOnly("Fixed", &THostRecord::GetFixed)
      .Property("Checked", &THostRecord::Checked, &THostRecord::SetChecked)
      .Property("Later", &THostRecord::Later);
})

TAMSORA_REGISTER_CLASS(THostEmployee, "Tamsora_Test_Host",
                       [](auto& c) { c.Property("Dept", &THostEmployee::Dept); })

namespace {

struct TColumn {
  std::string Name;
  data::TStorage StorageCode;
};

// A data set with the given columns and cells (row-major), held by its IDataSet.
InterfacePtr<IDataSet> MakeDataSet(const std::vector<TColumn>& columns,
                                   const std::vector<TTestCell>& cells) {
  TSQLiteDataSet* dataSet = common::NewObject<TSQLiteDataSet>();
  InterfacePtr<IDataSet> reference(dataSet);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    dataSet->AddColumn(columns[i].Name, TFieldType::ftString, columns[i].StorageCode,
                       FieldSize(TFieldType::ftString));
  }
  AppendCells(*dataSet, cells);
  return reference;
}

// Fills record with a one-column, one-record data set holding text.
void FillFromText(THostRecord& record, const std::string& column, const std::string& text) {
  // Builds a new data set on each call but keeps the caller's record, so values from an earlier
  // fill remain unless this column overwrites them.
  InterfacePtr<IDataSet> ds = MakeDataSet({{column, kStorageText}}, {NewTextCell(text)});
  ds->GetRow(0)->FillObject(&record);
}

TEST(FillObject, MatchesColumnsToPublishedPropertiesIgnoringCase) {
  InterfacePtr<IDataSet> ds =
      MakeDataSet({{"id", kStorageInteger},
                   {"NAME", kStorageText},
                   {"dept", kStorageText},
                   {"unknown", kStorageText}},
                  {NewIntegerCell(1), NewTextCell("Ann"), NewTextCell("Sales"), NewTextCell("-"),
                   NewIntegerCell(2), NewTextCell("Bob"), NewTextCell("Legal"), NewTextCell("-")});
  THostEmployee employee;
  InterfacePtr<IDataRow> second = ds->GetRow(1);
  // Moves the cursor away from the row obtained just before. The fill must therefore go to record
  // 2 by itself; reading at the current position would yield Ann instead of Bob.
  ds->First();
  second->FillObject(&employee);
  EXPECT_EQ(employee.Id, 2);
  EXPECT_EQ(employee.Name, "Bob");
  EXPECT_EQ(employee.Dept, "Legal");
  EXPECT_EQ(ds->GetRecNo(), 2);  // the cursor ends on the row
}

TEST(FillObject, NilObjectDoesNothingAndLeavesTheCursor) {
  InterfacePtr<IDataSet> ds =
      MakeDataSet({{"id", kStorageInteger}}, {NewIntegerCell(1), NewIntegerCell(2)});
  InterfacePtr<IDataRow> first = ds->GetRow(0);
  // Parks the cursor on record 2 while the row object stands for record 1. Had the nil call moved
  // to its row first, GetRecNo would return 1.
  ds->Last();
  first->FillObject(nullptr);
  EXPECT_EQ(ds->GetRecNo(), 2);
  EXPECT_NO_THROW(data::FillObject(*first, nullptr));
}

TEST(FillObject, BooleanFromNumbersAndWords) {
  // For texts that convert, Initial is the opposite of Expected, so a skipped assignment fails.
  // The text yes is tried from both states, because one alone could not tell unchanged from a
  // fixed result. The empty text must not clear a true value.
  const struct {
    const char* Text;
    bool Initial;
    bool Expected;
  } cases[] = {
      {"-1", false, true},   {"1", false, true},    {"true", false, true},
      {"TRUE", false, true}, {"0", true, false},    {"false", true, false},
      {"yes", true, true},   {"yes", false, false},  // no such element: left as it was
      {"", true, true},
  };
  for (const auto& c : cases) {
    THostRecord record;
    record.Active = c.Initial;
    FillFromText(record, "active", c.Text);
    EXPECT_EQ(record.Active, c.Expected) << '"' << c.Text << '"';
  }
}

// Numbers are taken without their sign, so -2 selects ordinal 2, clBlue. For 7 and purple the
// expected clRed is simply the value a new record starts with.
TEST(FillObject, EnumerationFromOrdinalOrName) {
  const struct {
    const char* Text;
    TColor Expected;
  } cases[] = {
      {"2", TColor::clBlue}, {"-2", TColor::clBlue},    {"clgreen", TColor::clGreen},
      {"7", TColor::clRed},  {"purple", TColor::clRed},  // no such ordinal or element
  };
  for (const auto& c : cases) {
    THostRecord record;
    FillFromText(record, "Color", c.Text);
    EXPECT_EQ(record.Color, c.Expected) << c.Text;
  }
}

TEST(FillObject, SetFromNamesOrBitPattern) {
  const struct {
    const char* Text;
    std::uint32_t Bits;
  } cases[] = {
      {"[a,b]", 0b011}, {"a, c", 0b101}, {"5", 0b101},
      {"-5", 0b101},    {"[]", 0},       {"[a,x]", 0b100},  // no element x: left as it was
  };
  for (const auto& c : cases) {
    THostRecord record;
    // Starts as 0b100 so that three outcomes can be told apart. An empty list really assigns and
    // gives 0, 5 gives a and c (0b101), and a list with one unknown name is dropped whole: taking
    // a alone from [a,x] would give 0b001.
    record.Flags = {TFlag::c};
    FillFromText(record, "flags", c.Text);
    EXPECT_EQ(record.Flags.Bits(), c.Bits) << c.Text;
  }
}

TEST(FillObject, Int64TakesTheWholeValueAndZeroForNonNumbers) {
  InterfacePtr<IDataSet> ds =
      MakeDataSet({{"Big", kStorageInteger}}, {NewIntegerCell(4294967297), NewIntegerCell(-5)});
  THostRecord record;
  ds->GetRow(0)->FillObject(&record);
  // The value is 2 to the power of 32 plus 1, so passing through 32 bits anywhere on the way would
  // leave 1.
  EXPECT_EQ(record.Big, 4294967297);
  ds->GetRow(1)->FillObject(&record);
  EXPECT_EQ(record.Big, -5);
  // Big holds -5 at this point. Reading 0 afterwards shows that a text without a number is
  // assigned as zero, unlike booleans and enumerations, which keep their old value.
  FillFromText(record, "big", "not a number");
  EXPECT_EQ(record.Big, 0);
}

TEST(FillObject, FloatingKindsTakeTheFloatValue) {
  InterfacePtr<IDataSet> ds = MakeDataSet(
      {{"Score", kStorageText},
       {"Ratio", kStorageFloat},
       {"Amount", kStorageFloat},
       {"When", kStorageInteger}},
      {NewTextCell("1.25"), NewFloatCell(0.5), NewFloatCell(1.23456), NewIntegerCell(45293)});
  THostRecord record;
  ds->GetRow(0)->FillObject(&record);
  EXPECT_EQ(record.Score, 1.25);
  EXPECT_EQ(record.Ratio, 0.5f);
  // Currency keeps four decimals as a scaled integer: 1.23456 times 10000 is 12345.6, which is
  // rounded to 12346, not cut to 12345.
  EXPECT_EQ(record.Amount.Scaled, 12346);
  // A whole number becomes a count of days with no time part.
  EXPECT_EQ(record.When.Days, 45293.0);
}

TEST(FillObject, TextAndCharacterKinds) {
  InterfacePtr<IDataSet> ds =
      MakeDataSet({{"Short", kStorageText},
                   {"WideName", kStorageText},
                   {"Initial", kStorageText},
                   {"WideInitial", kStorageText},
                   {"Small", kStorageText},
                   {"Id", kStorageText}},
                  {NewTextCell("short"), NewTextCell("wide"), NewTextCell("xyz"), NewTextCell("Q"),
                   NewTextCell("300"), NewTextCell("abc"), NewTextCell(""), NewTextCell(""),
                   NewTextCell(""), NewTextCell(""), NewTextCell("-7"), NewTextCell("12")});
  THostRecord record;
  // A nonzero start makes the later 0 proof of an assignment.
  record.Id = 4;
  ds->GetRow(0)->FillObject(&record);
  EXPECT_EQ(record.Short.Text(), "short");
  EXPECT_EQ(record.WideName, u"wide");
  // Only the first character of a longer text is stored.
  EXPECT_EQ(record.Initial, 'x');
  EXPECT_EQ(record.WideInitial, u'Q');
  EXPECT_EQ(record.Small, 300);
  EXPECT_EQ(record.Id, 0);  // a text that is no integer reads as 0

  ds->GetRow(1)->FillObject(&record);
  // The second row reuses the filled record. An empty text does replace a string, since it is a
  // valid string value, but it offers no character to store in Initial or WideInitial.
  EXPECT_EQ(record.WideName, u"");
  EXPECT_EQ(record.Initial, 'x');  // an empty text leaves characters unchanged
  EXPECT_EQ(record.WideInitial, u'Q');
  EXPECT_EQ(record.Small, -7);
  EXPECT_EQ(record.Id, 12);
}

// The first character takes two bytes in UTF-8 and one in code page 1252. The text must be decoded
// before its first character is taken: using the first UTF-8 byte by itself would give U+00C3
// instead of U+00C4.
TEST(FillObject, WideCharacterTakesTheFirstCharacterOfAMultiByteText) {
  const struct {
    std::uint32_t CodePage;
    const char* Text;  // "\u00C4rger" in that code page
  } cases[] = {{runtime::kCodePageUtf8, "\xC3\x84rger"}, {1252, "\xC4rger"}};
  for (const auto& c : cases) {
    // Must be in place before the fills, because the same bytes mean different characters under
    // each code page.
    const test::TCodePageScope codePage(c.CodePage);
    THostRecord record;
    FillFromText(record, "WideInitial", c.Text);
    EXPECT_EQ(record.WideInitial, u'\u00C4') << c.CodePage;
    FillFromText(record, "WideName", c.Text);
    EXPECT_EQ(record.WideName, u"\u00C4rger") << c.CodePage;
  }
}

TEST(FillObject, VariantTakesTheValueAndSkippedKindsStayAlone) {
  InterfacePtr<IDataSet> ds =
      MakeDataSet({{"Any", kStorageInteger}, {"Numbers", kStorageText}, {"Child", kStorageText}},
                  {NewIntegerCell(4294967297), NewTextCell("1"), NewTextCell("x"),
                   NewIntegerCell(3), nullptr, nullptr});
  THostRecord record;
  ds->GetRow(0)->FillObject(&record);
  // A value too large for 32 bits arrives as an Int64 variant, while the 3 in the second row is
  // compared with a 32-bit one.
  EXPECT_EQ(record.Any.VarType(), TVarType::Int64);
  EXPECT_EQ(record.Any.AsInt64(), 4294967297);
  EXPECT_EQ(record.Numbers, std::vector<std::int32_t>{9});  // a scalar is no array
  EXPECT_EQ(record.Child, nullptr);
  // The second row has null cells for Numbers and Child, so it also runs the skipped kinds with no
  // value at all.
  ds->GetRow(1)->FillObject(&record);
  EXPECT_EQ(record.Any, Variant(std::int32_t{3}));
}

// The column order is the point here. Fixed and Checked come before Later, and the unknown color
// comes before Name, so Later and Name are filled only if each refusal ends its own column and not
// the whole row.
TEST(FillObject, ReadOnlyAndRaisingSettersKeepTheirValueAndLaterColumnsFollow) {
  InterfacePtr<IDataSet> ds =
      MakeDataSet({{"Fixed", kStorageInteger},
                   {"Checked", kStorageInteger},
                   {"Later", kStorageText},
                   {"Color", kStorageText},
                   {"Name", kStorageText}},
                  {NewIntegerCell(99), NewIntegerCell(-3), NewTextCell("assigned"),
                   NewTextCell("purple"), NewTextCell("still")});
  THostRecord record;
  ds->GetRow(0)->FillObject(&record);
  EXPECT_EQ(record.Fixed, 5);
  // The exception thrown by SetChecked for -3 does not leave FillObject.
  EXPECT_EQ(record.Checked, 1);
  EXPECT_EQ(record.Later, "assigned");
  EXPECT_EQ(record.Color, TColor::clRed);
  EXPECT_EQ(record.Name, "still");
}

}  // namespace
}  // namespace tamsora::sqlite::fill_test
