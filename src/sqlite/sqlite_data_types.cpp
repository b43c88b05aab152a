/*
 * Turns a column's declared type text into a field type, a storage and a data size by looking it
 * up in an ordered table of named items. MapDeclaredType works one mapping out,
 * TypedByStorageClass can retype a column that no item names once a value's storage class is
 * known, and TColumnMappingCache keeps finished mappings. Call Refresh before Map when the table
 * or code page may have changed, because Map checks neither.
 */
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

// The item class given to the base is what the unchecked casts in AddItem and Item rely on.
TSQLiteDataTypes::TSQLiteDataTypes()
    : TCollection(TCollectionItemClass::Of<TSQLiteDataTypeItem>()) {}

TSQLiteDataTypeItem* TSQLiteDataTypes::AddItem() {
  return static_cast<TSQLiteDataTypeItem*>(Add());
}

TSQLiteDataTypeItem* TSQLiteDataTypes::Item(std::int32_t index) const {
  return static_cast<TSQLiteDataTypeItem*>(Items(index));
}

const TSQLiteDataTypeItem* TSQLiteDataTypes::FindItem(std::string_view typeName) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TSQLiteDataTypeItem* item = Item(i);
    if (common::TrimmedEqualsNoCase(item->TypeName, typeName)) return item;
  }
  return nullptr;
}

TFieldType TSQLiteDataTypes::GetFieldType(const std::string& typeName,
                                          TSQLiteDataType sqliteDataType) const {
  if (const TSQLiteDataTypeItem* named = FindItem(typeName)) return named->FieldType;
  // Reached only when no name matches. Table order decides: of two stInteger items, the earlier
  // one gives the field type.
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TSQLiteDataTypeItem& item = *Item(i);
    if (item.SQLiteDataType == sqliteDataType) return item.FieldType;
  }
  return TFieldType::ftString;
}

TSQLiteDataType TSQLiteDataTypes::GetSQLiteDataType(const std::string& typeName) const {
  const TSQLiteDataTypeItem* named = FindItem(typeName);
  // stNull comes back both for a missing name and for an item set to stNull; FindItem tells the
  // two apart.
  return named != nullptr ? named->SQLiteDataType : TSQLiteDataType::stNull;
}

data::TStorage StorageOf(TSQLiteDataType sqliteDataType) noexcept {
  switch (sqliteDataType) {
    case TSQLiteDataType::stInteger:
      return data::TStorage::Integer;
    case TSQLiteDataType::stFloat:
      return data::TStorage::Float;
    case TSQLiteDataType::stBlob:
      return data::TStorage::Blob;
    case TSQLiteDataType::stText:
    case TSQLiteDataType::stNull:
      break;
  }
  return data::TStorage::Text;
}

TColumnMapping MapDeclaredType(const TSQLiteDataTypes& types, std::string_view declaredType) {
  const auto& upper = common::CodePageUpperTable().Upper;
  std::string text(declaredType);
  // The unsigned cast keeps bytes from 128 up from becoming negative indexes where char is signed.
  for (char& c : text) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  TColumnMapping mapping{};
  // One lookup of the name serves the field type, the storage and whether it is named.
  const TSQLiteDataTypeItem* named = types.FindItem(text);
  mapping.Named = named != nullptr;
  // Without a named item, the name search inside GetFieldType misses again, so the first stText
  // item gives the field type, or ftString when there is none.
  mapping.FieldType =
      named != nullptr ? named->FieldType : types.GetFieldType(text, TSQLiteDataType::stText);
  mapping.Storage = StorageOf(named != nullptr ? named->SQLiteDataType : TSQLiteDataType::stNull);
  mapping.DataSize = FieldSize(mapping.FieldType);
  return mapping;
}

TColumnMapping TypedByStorageClass(const TColumnMapping& unnamed, int engineType) {
  if (unnamed.Named) return unnamed;
  static constexpr TFieldType kFieldTypes[] = {TFieldType::ftLargeInt, TFieldType::ftFloat,
                                               TFieldType::ftString, TFieldType::ftVarBinary};
  // The bound keeps the index within 0 to 3. Both tables share one order: engineType 4 takes entry
  // 3 from each, giving ftVarBinary with Blob storage.
  if (engineType < 1 || engineType > 4) return unnamed;
  TColumnMapping mapping{};
  mapping.FieldType = kFieldTypes[engineType - 1];
  static constexpr data::TStorage kStorages[] = {data::TStorage::Integer, data::TStorage::Float,
                                                 data::TStorage::Text, data::TStorage::Blob};
  mapping.Storage = kStorages[engineType - 1];
  mapping.DataSize = FieldSize(mapping.FieldType);
  return mapping;
}

std::uint64_t TColumnMappingCache::Refresh(const TSQLiteDataTypes& types) {
  // The upper-casing of declared types follows the code page.
  const std::uint32_t codePage = common::CodePageUpperTable().CodePage;
  // Equal sizes are established first, so the loop can index Items_ by the collection's positions
  // without running past its end.
  bool same = codePage == CodePage_ && Items_.size() == static_cast<std::size_t>(types.Count());
  for (std::int32_t i = 0; same && i < types.Count(); ++i) {
    const TSQLiteDataTypeItem& item = *types.Item(i);
    const TItemCopy& copy = Items_[static_cast<std::size_t>(i)];
    // Size is left out because no mapping depends on it.
    same = copy.TypeName == item.TypeName && copy.SQLiteDataType == item.SQLiteDataType &&
           copy.FieldType == item.FieldType;
  }
  if (same) return Generation_;
  CodePage_ = codePage;
  Items_.clear();
  Mappings_.clear();
  ++Generation_;
  for (std::int32_t i = 0; i < types.Count(); ++i) {
    const TSQLiteDataTypeItem& item = *types.Item(i);
    Items_.push_back({item.TypeName, item.SQLiteDataType, item.FieldType});
  }
  return Generation_;
}

TColumnMapping TColumnMappingCache::Map(const TSQLiteDataTypes& types,
                                        std::string_view declaredType) {
  // Texts are compared byte for byte, before upper-casing, so int and INT take two entries with
  // the same mapping.
  for (const auto& [declared, mapping] : Mappings_) {
    if (declared == declaredType) return mapping;
  }
  const TColumnMapping mapping = MapDeclaredType(types, declaredType);
  // At 256 entries the next new text empties the list and becomes its only entry.
  if (Mappings_.size() >= kKeptMappings) Mappings_.clear();
  Mappings_.emplace_back(std::string(declaredType), mapping);
  return mapping;
}

}  // namespace tamsora::sqlite
