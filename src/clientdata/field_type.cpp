/*
 * Answers what a field type needs by a direct array lookup with the enumeration value as the
 * index. The storage kind found here decides the slot layout in TRecordStore and the value
 * encoding in the row codec, so changing a row's kind changes both.
 */
#include "clientdata/field_type.h"

#include <array>
#include <cstddef>

namespace tamsora::clientdata {

namespace {

using K = TStorageKind;

// Row order must follow TFieldType exactly, because nothing compares the Name column with the
// enumerator. Types may share an XmlType and differ only in the subtype: "r8" alone is ftFloat,
// "r8" with "Money" is ftCurrency.
constexpr std::array<TFieldTypeInfo, kFieldTypeCount> kTypes{{
    {"ftUnknown", K::Bytes, "", ""},
    {"ftString", K::Text, "string", ""},
    {"ftSmallint", K::Int16, "i2", ""},
    {"ftInteger", K::Int32, "i4", ""},
    {"ftWord", K::UInt16, "ui2", ""},
    {"ftBoolean", K::Boolean, "boolean", ""},
    {"ftFloat", K::Double, "r8", ""},
    {"ftCurrency", K::Double, "r8", "Money"},
    {"ftBCD", K::Decimal, "fixed", ""},
    {"ftDate", K::Double, "date", ""},
    {"ftTime", K::Double, "time", ""},
    {"ftDateTime", K::Double, "dateTime", ""},
    {"ftBytes", K::Bytes, "bin.hex", ""},
    {"ftVarBytes", K::Bytes, "bin.hex", "Binary"},
    {"ftAutoInc", K::Int32, "i4", "Autoinc"},
    {"ftBlob", K::Bytes, "bin.hex", "Binary"},
    {"ftMemo", K::Text, "bin.hex", "Text"},
    {"ftGraphic", K::Bytes, "bin.hex", "Graphics"},
    {"ftFmtMemo", K::Bytes, "bin.hex", "Formatted"},
    {"ftParadoxOle", K::Bytes, "bin.hex", "Ole"},
    {"ftDBaseOle", K::Bytes, "bin.hex", "dBASEOle"},
    {"ftTypedBinary", K::Bytes, "bin.hex", "TypedBinary"},
    {"ftCursor", K::Bytes, "", ""},
    {"ftFixedChar", K::Text, "string", "FixedChar"},
    {"ftWideString", K::Wide, "string.uni", ""},
    {"ftLargeint", K::Int64, "i8", ""},
    {"ftADT", K::Bytes, "", ""},
    {"ftArray", K::Bytes, "", ""},
    {"ftReference", K::Nested, "nested", "Reference"},
    {"ftDataSet", K::Nested, "nested", ""},
    {"ftOraBlob", K::Bytes, "bin.hex", "HBinary"},
    {"ftOraClob", K::Bytes, "bin.hex", "HMemo"},
    {"ftVariant", K::Bytes, "", ""},
    {"ftInterface", K::Bytes, "", ""},
    {"ftIDispatch", K::Bytes, "", ""},
    {"ftGuid", K::Text, "string", "Guid"},
    {"ftTimeStamp", K::Double, "SQLdateTime", ""},
    {"ftFMTBcd", K::Decimal, "fixedFMT", ""},
}};

}  // namespace

const TFieldTypeInfo& FieldTypeInfo(TFieldType type) {
  const auto index = static_cast<std::size_t>(type);
  // The bound check covers values cast from raw numbers: 37 is the last valid index, and 38 or
  // more falls back to row 0.
  return index < kTypes.size() ? kTypes[index] : kTypes[0];
}

}  // namespace tamsora::clientdata
