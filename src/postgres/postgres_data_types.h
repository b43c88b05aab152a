// Column type mapping of the server-database provider (unit
// Tamsora_DataPersistence_PostgresDataType): the configurable table that turns a result
// column's type name (as the server's catalog names it: "int4", "varchar", "timestamptz", a
// domain's or an enumeration's own name, ...) into a field type, over a built-in default for
// the common types. The field type decides how the result set keeps the column's values
// (data::TStorage).
//
// TPostgresDataTypes is an ordered item collection of TPostgresDataTypeItem. A provider owns
// one, created empty; the host fills it by name through the collection's published methods and
// the items' published properties. A configured item wins over the built-in default; the first
// matching item wins. Names match after trimming with ASCII letter case ignored. A collection
// is used by one thread at a time (the provider reads it under its lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/value_storage.h"
#include "tamsora/collection.h"
#include "tamsora/data_set.h"
#include "tamsora/object.h"

namespace tamsora::postgres {

// The storage of field type: the integer types and ftBit as Integer (Booleans as 1 and 0);
// ftFloat, ftMoney and ftSmallMoney as Float; the binaries as Blob; everything else
// (ftNumeric, which keeps its exact digits, the dates, the texts, ftGuid) as Text.
data::TStorage StorageOf(TFieldType fieldType);

// The built-in field type of a type name ("" or an unknown name: ftString): int2 ftSmallInt,
// int4 ftInteger, int8 and oid ftLargeInt, float4 and float8 ftFloat, numeric ftNumeric, text,
// varchar and name ftString, bpchar ftFixedChar, bytea ftVarBinary, bool ftBit, date and time
// ftDataTime, timestamp and timestamptz ftTimestamp, uuid ftGuid, json and jsonb ftText.
TFieldType DefaultFieldType(std::string_view typeName);

// The catalog name of a built-in type identifier (those of DefaultFieldType and a few more);
// "" for any other identifier, whose name the provider asks the server for.
std::string_view BuiltInTypeName(unsigned int typeOid);

// One mapping entry. Published properties, plain fields: TypeName (""), FieldType (ftString).
class TPostgresDataTypeItem : public TCollectionItem {
  TAMSORA_CLASS(TPostgresDataTypeItem, TCollectionItem)

  // Joins collection at its end (nil: none).
  explicit TPostgresDataTypeItem(TCollection* collection);

  std::string TypeName;
  TFieldType FieldType = TFieldType::ftString;
};

class TPostgresDataTypes : public TCollection {
  TAMSORA_CLASS(TPostgresDataTypes, TCollection)

  // An empty collection of TPostgresDataTypeItem.
  TPostgresDataTypes();

  // The new item at the end, owned by the collection.
  TPostgresDataTypeItem* AddItem();
  // The item at index; EListError::OutOfBounds outside 0 .. Count - 1.
  TPostgresDataTypeItem* Item(std::int32_t index) const;

  // The FieldType of the first item named typeName; else DefaultFieldType(typeName).
  // Published.
  TFieldType GetFieldType(const std::string& typeName) const;
};

// What a result column becomes.
struct TPostgresColumnMapping {
  TFieldType FieldType;
  data::TStorage Storage;
  std::int32_t DataSize;
  bool IsBoolean;  // the server sends "t" / "f"
  bool IsBytea;    // the server sends the bytes in its hex (or escape) text form
};

[[nodiscard]] TPostgresColumnMapping MapColumnType(const TPostgresDataTypes& types,
                                                   std::string_view typeName);

}  // namespace tamsora::postgres
