// The client dataset's own field types (38, numbered as the platform numbers them) and what each
// one needs: its storage kind in a record slot, its data size, and its XML packet form.
// Immutable tables; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tamsora::clientdata {

enum class TFieldType : std::uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};
inline constexpr int kFieldTypeCount = 38;

// How a value sits in a record: fixed kinds inline in the slot, the rest in the arena.
enum class TStorageKind : std::uint8_t {
  Int16,
  UInt16,
  Int32,
  Int64,
  Boolean,
  Double,   // fixed, inline
  Text,     // 8-bit text in the module's code page
  Wide,     // UTF-16 code units
  Bytes,    // raw bytes
  Decimal,  // plain decimal text with exactly the field's scale digits
  Nested,   // the encoded rows of a nested dataset
};

[[nodiscard]] constexpr bool IsInline(TStorageKind kind) { return kind <= TStorageKind::Double; }

struct TFieldTypeInfo {
  std::string_view Name;  // the platform's name, e.g. "ftString"
  TStorageKind Storage;
  std::string_view XmlType;  // fieldtype in XML packets; empty: the type has no XML form
  std::string_view XmlSubType;
};

// The description of type (a value outside the enumeration reads as ftUnknown).
[[nodiscard]] const TFieldTypeInfo& FieldTypeInfo(TFieldType type);

// True for the date and time types, whose values are TDateTime days.
[[nodiscard]] constexpr bool IsDateTimeType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime ||
         type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
}

// True for ftBCD and ftFMTBcd.
[[nodiscard]] constexpr bool IsDecimalType(TFieldType type) {
  return type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
}

// True for the nested kinds (ftDataSet, ftReference).
[[nodiscard]] constexpr bool IsNestedType(TFieldType type) {
  return type == TFieldType::ftDataSet || type == TFieldType::ftReference;
}

}  // namespace tamsora::clientdata
