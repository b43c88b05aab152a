// The field type descriptor: the 19 stored names (with their odd spellings) and configuration
// of a TFieldType property by name.

#include <string>

#include "support/test_support.h"
#include "tamsora/data_set.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"

namespace tamsora {
namespace {

// Carries one TFieldType property so that the tests can reach it by name through the property
// functions.
class TTypedColumn : public TObject {
  TAMSORA_CLASS(TTypedColumn, TObject)
  TFieldType FieldType = TFieldType::ftString;
};

TAMSORA_REGISTER_CLASS(TTypedColumn, "Tamsora_Test_FieldType",
                       [](auto& c) { c.Property("FieldType", &TTypedColumn::FieldType); })

TEST(FieldType, StoresTheNineteenNamesInOrdinalOrder) {
  // The index is the expected ordinal, from 0 for ftBit to 18 for ftVarBinary, so the order
  // matters as much as the spelling.
  const char* const names[] = {"ftBit",        "ftSmallInt",       "ftInteger",  "ftLargeInt",
                               "ftDataTime",   "ftTimestamp",      "ftFloat",    "ftMoney",
                               "ftSmallMoney", "ftNumeric",        "ftString",   "ftFixedChar",
                               "ftGuid",       "ftUniString",      "ftText",     "ftWideText",
                               "ftBinary",     "ftfixedVarBinary", "ftVarBinary"};
  const TTypeInfo& info = TypeInfoOf<TFieldType>();
  EXPECT_EQ(info.Name(), "TFieldType");
  EXPECT_EQ(info.OrdType(), TOrdType::UByte);
  // Fatal on a mismatch, since the loop below takes both lists to hold 19 names.
  ASSERT_EQ(info.EnumNames().size(), std::size(names));
  for (std::int32_t ordinal = 0; ordinal < 19; ++ordinal) {
    EXPECT_EQ(info.GetEnumName(ordinal), names[ordinal]);
    EXPECT_EQ(info.GetEnumValue(names[ordinal]), ordinal);
  }
  // One past the last ordinal gives an empty name, and an unknown name gives -1; neither throws.
  EXPECT_EQ(info.GetEnumName(19), "");
  EXPECT_EQ(info.GetEnumValue("ftDateTime"), -1);  // the stored spelling is "ftDataTime"
}

TEST(FieldType, AConfigurationValueSelectsTheOrdinalByName) {
  TTypedColumn column;
  SetEnumProp(column, "FieldType", "ftDataTime");
  EXPECT_EQ(static_cast<int>(column.FieldType), 4);
  // Property and value names are matched without regard to case, but reading back gives the stored
  // spelling.
  SetPropValue(column, "fieldtype", Variant("FTFIXEDVARBINARY"));
  EXPECT_EQ(static_cast<int>(column.FieldType), 17);
  EXPECT_TRUE(GetPropValue(column, "FieldType") == Variant("ftfixedVarBinary"));
  EXPECT_THROW(SetEnumProp(column, "FieldType", "ftDate"), EConvertError);
  // The refused name left the earlier value, ordinal 17, in place.
  EXPECT_EQ(column.FieldType, TFieldType::ftfixedVarBinary);
}

}  // namespace
}  // namespace tamsora
