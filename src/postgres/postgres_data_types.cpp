#include "postgres/postgres_data_types.h"

#include <array>
#include <utility>

#include "common/string_utils.h"
#include "data/field_size.h"

namespace tamsora::postgres {

TAMSORA_REGISTER_CLASS(TPostgresDataTypeItem, "Tamsora_DataPersistence_PostgresDataType",
                       [](auto& c) {
                         c.Property("TypeName", &TPostgresDataTypeItem::TypeName)
                             .Property("FieldType", &TPostgresDataTypeItem::FieldType);
                       })

TAMSORA_REGISTER_CLASS(TPostgresDataTypes, "Tamsora_DataPersistence_PostgresDataType", [](auto& c) {
  c.Method("GetFieldType", &TPostgresDataTypes::GetFieldType, {"ATypeName"});
})

namespace {

struct TBuiltInType {
  unsigned int Oid;
  // Views a string literal, so BuiltInTypeName can return it with no lifetime limit.
  std::string_view Name;
  TFieldType FieldType;
};

// The server's fixed identifiers of its built-in types.
constexpr std::array<TBuiltInType, 23> kBuiltInTypes = {{
    {16, "bool", TFieldType::ftBit},
    {17, "bytea", TFieldType::ftVarBinary},
    {18, "char", TFieldType::ftFixedChar},
    {19, "name", TFieldType::ftString},
    {20, "int8", TFieldType::ftLargeInt},
    {21, "int2", TFieldType::ftSmallInt},
    {23, "int4", TFieldType::ftInteger},
    {25, "text", TFieldType::ftString},
    {26, "oid", TFieldType::ftLargeInt},
    {114, "json", TFieldType::ftText},
    {700, "float4", TFieldType::ftFloat},
    {701, "float8", TFieldType::ftFloat},
    {1042, "bpchar", TFieldType::ftFixedChar},
    {1043, "varchar", TFieldType::ftString},
    {1082, "date", TFieldType::ftDataTime},
    {1083, "time", TFieldType::ftDataTime},
    {1114, "timestamp", TFieldType::ftTimestamp},
    {1184, "timestamptz", TFieldType::ftTimestamp},
    {1186, "interval", TFieldType::ftString},
    {1266, "timetz", TFieldType::ftDataTime},
    {1700, "numeric", TFieldType::ftNumeric},
    {2950, "uuid", TFieldType::ftGuid},
    {3802, "jsonb", TFieldType::ftText},
}};

}  // namespace

data::TStorage StorageOf(TFieldType fieldType) {
  switch (fieldType) {
    case TFieldType::ftBit:
    case TFieldType::ftSmallInt:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt:
      return data::TStorage::Integer;
    case TFieldType::ftFloat:
    case TFieldType::ftMoney:
    case TFieldType::ftSmallMoney:
      return data::TStorage::Float;
    case TFieldType::ftBinary:
    case TFieldType::ftfixedVarBinary:
    case TFieldType::ftVarBinary:
      return data::TStorage::Blob;
    default:
      return data::TStorage::Text;
  }
}

TFieldType DefaultFieldType(std::string_view typeName) {
  for (const TBuiltInType& type : kBuiltInTypes) {
    if (common::TrimmedEqualsNoCase(type.Name, typeName)) return type.FieldType;
  }
  return TFieldType::ftString;
}

std::string_view BuiltInTypeName(unsigned int typeOid) {
  for (const TBuiltInType& type : kBuiltInTypes) {
    if (type.Oid == typeOid) return type.Name;
  }
  return {};
}

TPostgresDataTypeItem::TPostgresDataTypeItem(TCollection* collection)
    : TCollectionItem(collection) {}

TPostgresDataTypes::TPostgresDataTypes()
    : TCollection(TCollectionItemClass::Of<TPostgresDataTypeItem>()) {}

TPostgresDataTypeItem* TPostgresDataTypes::AddItem() {
  // The cast relies on the item class the constructor hands to TCollection.
  return static_cast<TPostgresDataTypeItem*>(Add());
}

TPostgresDataTypeItem* TPostgresDataTypes::Item(std::int32_t index) const {
  return static_cast<TPostgresDataTypeItem*>(Items(index));
}

// Item order decides between duplicates. An item whose TypeName is still empty matches the empty
// name TypeNameOf gives for a type it cannot resolve, ahead of the ftString default.
TFieldType TPostgresDataTypes::GetFieldType(const std::string& typeName) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TPostgresDataTypeItem& item = *Item(i);
    if (common::TrimmedEqualsNoCase(item.TypeName, typeName)) return item.FieldType;
  }
  return DefaultFieldType(typeName);
}

TPostgresColumnMapping MapColumnType(const TPostgresDataTypes& types, std::string_view typeName) {
  TPostgresColumnMapping mapping{};
  mapping.FieldType = types.GetFieldType(std::string(typeName));
  // Derived from the field type, so a configured item changes the storage too: mapping "numeric"
  // to ftFloat keeps its values as doubles instead of exact text.
  mapping.Storage = StorageOf(mapping.FieldType);
  mapping.DataSize = data::FieldSize(mapping.FieldType);
  // Both flags test the type name and not the field type, because they describe the form the
  // server sends. A "bool" column configured as ftString still arrives as "t" or "f".
  mapping.IsBoolean = common::TrimmedEqualsNoCase(typeName, "bool");
  mapping.IsBytea = common::TrimmedEqualsNoCase(typeName, "bytea");
  return mapping;
}

}  // namespace tamsora::postgres
