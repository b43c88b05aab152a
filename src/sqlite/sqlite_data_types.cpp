#include "sqlite/sqlite_data_types.h"

#include "common/string_utils.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TSQLiteDataTypeItem, "Tamsora_DataPersistence_SQLiteDataType", [](auto& c) {
  c.Property("TypeName", &TSQLiteDataTypeItem::TypeName)
      .Property("SQLiteDataType", &TSQLiteDataTypeItem::SQLiteDataType)
      .Property("FieldType", &TSQLiteDataTypeItem::FieldType)
      .Property("Size", &TSQLiteDataTypeItem::Size);
})

TAMSORA_REGISTER_CLASS(TSQLiteDataTypes, "Tamsora_DataPersistence_SQLiteDataType", [](auto& c) {
  c.Method("GetFieldType", &TSQLiteDataTypes::GetFieldType, {"ATypeName", "ASQLiteDataType"})
      .Method("GetSQLiteDataType", &TSQLiteDataTypes::GetSQLiteDataType, {"ATypeName"});
})

TSQLiteDataTypeItem::TSQLiteDataTypeItem(TCollection* collection) : TCollectionItem(collection) {}

TSQLiteDataTypes::TSQLiteDataTypes()
    : TCollection(TCollectionItemClass::Of<TSQLiteDataTypeItem>()) {}

TSQLiteDataTypeItem* TSQLiteDataTypes::AddItem() {
  return static_cast<TSQLiteDataTypeItem*>(Add());
}

TSQLiteDataTypeItem* TSQLiteDataTypes::Item(std::int32_t index) const {
  return static_cast<TSQLiteDataTypeItem*>(Items(index));
}

TFieldType TSQLiteDataTypes::GetFieldType(const std::string& typeName,
                                          TSQLiteDataType sqliteDataType) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TSQLiteDataTypeItem& item = *Item(i);
    if (common::TrimmedEqualsNoCase(item.TypeName, typeName)) return item.FieldType;
  }
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TSQLiteDataTypeItem& item = *Item(i);
    if (item.SQLiteDataType == sqliteDataType) return item.FieldType;
  }
  return TFieldType::ftString;
}

TSQLiteDataType TSQLiteDataTypes::GetSQLiteDataType(const std::string& typeName) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TSQLiteDataTypeItem& item = *Item(i);
    if (common::TrimmedEqualsNoCase(item.TypeName, typeName)) return item.SQLiteDataType;
  }
  return TSQLiteDataType::stNull;
}

TColumnMapping MapDeclaredType(const TSQLiteDataTypes& types, std::string_view declaredType) {
  const auto& upper = common::CodePageUpperTable().Upper;
  std::string text(declaredType);
  for (char& c : text) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  TColumnMapping mapping{};
  mapping.FieldType = types.GetFieldType(text, TSQLiteDataType::stText);
  mapping.StorageCode = static_cast<std::int32_t>(types.GetSQLiteDataType(text)) + 1;
  if (mapping.StorageCode == 5) mapping.StorageCode = 3;
  mapping.DataSize = FieldSize(mapping.FieldType);
  return mapping;
}

}  // namespace tamsora::sqlite
