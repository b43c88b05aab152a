// Column type mapping: the configurable table, its lookups and MapDeclaredType.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite/sqlite_data_types.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"

namespace tamsora::sqlite {
namespace {

using enum TFieldType;
using enum TSQLiteDataType;

// Appends one item and fills it in place through the pointer that the collection returns. Size
// keeps its default. The order of these calls matters to the tests, since both name matches and
// the text fallback take the earliest suitable item.
void AddItem(TSQLiteDataTypes& types, std::string typeName, TSQLiteDataType sqliteDataType,
             TFieldType fieldType) {
  TSQLiteDataTypeItem* item = types.AddItem();
  item->TypeName = std::move(typeName);
  item->SQLiteDataType = sqliteDataType;
  item->FieldType = fieldType;
}

void ExpectMapping(const TSQLiteDataTypes& types, std::string_view declared, TFieldType fieldType,
                   std::int32_t storageCode, std::int32_t dataSize) {
  const TColumnMapping mapping = MapDeclaredType(types, declared);
  EXPECT_EQ(mapping.FieldType, fieldType) << declared;
  EXPECT_EQ(static_cast<std::int32_t>(mapping.Storage), storageCode) << declared;
  EXPECT_EQ(mapping.DataSize, dataSize) << declared;
}

TEST(FieldSizeTable, SizesByFieldType) {
  // ftUniString stands apart at 38, while the other text and binary kinds listed here take 200.
  const std::vector<std::pair<TFieldType, std::int32_t>> sizes = {
      {ftBit, 1},        {ftSmallInt, 2},         {ftInteger, 4},    {ftLargeInt, 8},
      {ftDataTime, 8},   {ftTimestamp, 8},        {ftFloat, 8},      {ftMoney, 8},
      {ftSmallMoney, 8}, {ftNumeric, 8},          {ftString, 200},   {ftFixedChar, 200},
      {ftGuid, 200},     {ftUniString, 38},       {ftText, 200},     {ftWideText, 200},
      {ftBinary, 200},   {ftfixedVarBinary, 200}, {ftVarBinary, 200}};
  for (const auto& [type, size] : sizes) {
    EXPECT_EQ(FieldSize(type), size) << static_cast<int>(type);
  }
}

TEST(MapDeclaredType, EmptyCollectionReadsEveryColumnAsString) {
  TSQLiteDataTypes types;
  // With no items there is no text item to borrow a field type from, so even INTEGER ends at
  // ftString, code 3 and the 200 bytes of that type.
  for (const char* declared : {"INTEGER", "", "BLOB", "REAL"}) {
    ExpectMapping(types, declared, ftString, 3, 200);
  }
}

TEST(MapDeclaredType, MatchesTheWholeDeclaredTextIgnoringCaseAndBlanks) {
  TSQLiteDataTypes types;
  AddItem(types, "INTEGER", stInteger, ftInteger);
  AddItem(types, "TEXT", stText, ftString);
  // The blanks around this name are ignored when matching, but the length in parentheses is part
  // of the name. VARCHAR(20) therefore finds this item and plain VARCHAR does not.
  AddItem(types, " varchar(20) ", stText, ftFixedChar);
  AddItem(types, "REAL", stFloat, ftFloat);
  ExpectMapping(types, "integer", ftInteger, 1, 4);
  ExpectMapping(types, "Real", ftFloat, 2, 8);
  ExpectMapping(types, "VARCHAR(20)", ftFixedChar, 3, 200);
  // No prefix, substring or affinity rule: the first stText item's field type, read as text.
  ExpectMapping(types, "INT", ftString, 3, 200);
  ExpectMapping(types, "VARCHAR", ftString, 3, 200);
  ExpectMapping(types, "INTEGER PRIMARY KEY", ftString, 3, 200);
}

TEST(MapDeclaredType, FallbackFieldTypeIsThatOfTheFirstTextItem) {
  TSQLiteDataTypes types;
  // The blob item is first in the list yet is passed over as a fallback, because only stText items
  // count. DOUBLE then gets ftFixedChar from CHAR, not ftUniString from the later NCHAR.
  AddItem(types, "BLOB", stBlob, ftBinary);
  AddItem(types, "CHAR", stText, ftFixedChar);
  AddItem(types, "NCHAR", stText, ftUniString);
  ExpectMapping(types, "BLOB", ftBinary, 4, 200);
  ExpectMapping(types, "DOUBLE", ftFixedChar, 3, 200);
}

TEST(MapDeclaredType, EarlierItemWinsAndStNullReadsAsTextKeepingItsFieldType) {
  TSQLiteDataTypes types;
  // The two names differ only in case, so both match MONEY. The result shows that the first was
  // taken: ftMoney with code 3, where the second would give ftFloat with code 2.
  AddItem(types, "MONEY", stNull, ftMoney);
  AddItem(types, "money", stFloat, ftFloat);
  ExpectMapping(types, "MONEY", ftMoney, 3, 8);
}

TEST(MapDeclaredType, ColumnWithoutDeclaredTypeMatchesABlankName) {
  TSQLiteDataTypes types;
  AddItem(types, "INTEGER", stInteger, ftInteger);
  // No name matches and no stText item exists, so the built-in ftString answers. Once the item
  // named with two blanks is added, its trimmed name equals the empty declaration and the result
  // changes to ftLargeInt, code 1, size 8.
  ExpectMapping(types, "", ftString, 3, 200);
  AddItem(types, "  ", stInteger, ftLargeInt);
  ExpectMapping(types, "", ftLargeInt, 1, 8);

  TSQLiteDataTypes unedited;
  unedited.AddItem();  // a new item has an empty TypeName and captures such columns
  // Only the field type is changed. Code 3 comes from the stText that a new item starts with.
  unedited.Item(0)->FieldType = ftText;
  ExpectMapping(unedited, "", ftText, 3, 200);
}

TEST(TSQLiteDataTypes, LookupsFallBackWhenNothingMatches) {
  TSQLiteDataTypes types;
  AddItem(types, "INTEGER", stInteger, ftInteger);
  // When the name is unknown, GetFieldType looks for an item with the given storage type. No item
  // has stFloat, so the answer is ftString; on the next line stInteger leads to the INTEGER item.
  EXPECT_EQ(types.GetFieldType("FLOAT", stFloat), ftString);
  EXPECT_EQ(types.GetFieldType("FLOAT", stInteger), ftInteger);
  EXPECT_EQ(types.GetSQLiteDataType("FLOAT"), stNull);
  EXPECT_EQ(types.GetSQLiteDataType(" integer"), stInteger);
}

// The host configures the mapping by name only: the collection's published Add, the items'
// published properties and the two published lookups.
TEST(TSQLiteDataTypes, HostFillsItByName) {
  TSQLiteDataTypes types;
  TObject* item = InvokeObjectMethod(types, "Add", {});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ClassName(), "TSQLiteDataTypeItem");
  EXPECT_EQ(GetPropValue(*item, "TypeName"), Variant(""));
  EXPECT_EQ(GetPropValue(*item, "SQLiteDataType").AsString(), "stText");
  EXPECT_EQ(GetPropValue(*item, "FieldType").AsString(), "ftString");
  EXPECT_EQ(GetPropValue(*item, "Size").AsInteger(), 200);

  SetPropValue(*item, "TypeName", Variant(" Stamp "));  // stored as given
  SetPropValue(*item, "SQLiteDataType", Variant("stFloat"));
  SetPropValue(*item, "FieldType", Variant("ftDataTime"));
  SetPropValue(*item, "Size", Variant(12));
  // This is the same object as item, so values set by name must show up here, including those set
  // further down.
  const auto& typed = *types.Item(0);
  EXPECT_EQ(typed.TypeName, " Stamp ");
  EXPECT_EQ(typed.SQLiteDataType, stFloat);
  // The ordinal is checked as well as the name, so reordering the enumerators of TFieldType would
  // fail here and at the check for 17.
  EXPECT_EQ(static_cast<int>(typed.FieldType), 4);
  EXPECT_EQ(typed.Size, 12);
  ExpectMapping(types, "stamp", ftDataTime, 2, 8);  // Size is not the data size

  SetPropValue(*item, "FieldType", Variant("ftfixedVarBinary"));
  EXPECT_EQ(static_cast<int>(typed.FieldType), 17);
  // An unknown element name raises and leaves the property alone: the GetFieldType call below
  // still returns ftfixedVarBinary.
  EXPECT_THROW(SetPropValue(*item, "FieldType", Variant("ftBogus")), EConvertError);

  EXPECT_EQ(InvokeMethod(types, "GetSQLiteDataType", {Variant("STAMP")}).AsString(), "stFloat");
  // No item is named other, so the second argument decides and finds the item by its stFloat
  // storage.
  EXPECT_EQ(InvokeMethod(types, "GetFieldType", {Variant("other"), Variant("stFloat")}).AsString(),
            "ftfixedVarBinary");
  EXPECT_EQ(InvokeMethod(types, "Count", {}).AsInteger(), 1);
}

}  // namespace
}  // namespace tamsora::sqlite
