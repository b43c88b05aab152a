// Column type mapping (unit Tamsora_DataPersistence_SQLiteDataType): the configurable table that
// turns a column's declared type into a field type and a storage code, and the data size of each
// field type.
//
// TSQLiteDataTypes is an ordered item collection of TSQLiteDataTypeItem. A provider owns one,
// created empty; the host fills it by name through the collection's published methods and the
// items' published properties, and the module reads it at every query. Order matters: the first
// matching item wins. Names match after trimming (bytes up to 32) with only "a" to "z" folded.
// A collection and its items are used by one thread at a time (the provider reads it under its
// lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/field_size.h"
#include "data/value_storage.h"
#include "tamsora/collection.h"
#include "tamsora/data_set.h"
#include "tamsora/object.h"

namespace tamsora::sqlite {

// The storage class of a mapping entry (StorageOf gives how a result keeps its values).
enum class TSQLiteDataType : std::uint8_t { stInteger, stFloat, stText, stBlob, stNull };
TAMSORA_ENUM(TSQLiteDataType, "stInteger", "stFloat", "stText", "stBlob", "stNull")

// The storage of a storage class: stNull reads as text.
[[nodiscard]] data::TStorage StorageOf(TSQLiteDataType sqliteDataType) noexcept;

// The data size of a field of type fieldType (shared by every provider).
using data::FieldSize;

// One mapping entry. Its published properties read and write plain fields (no trimming, no
// side effects): TypeName (""), SQLiteDataType (stText), FieldType (ftString), Size (200; kept
// for the configuration, read by no operation).
class TSQLiteDataTypeItem : public TCollectionItem {
  TAMSORA_CLASS(TSQLiteDataTypeItem, TCollectionItem)

  // Joins collection at its end (nil: none).
  explicit TSQLiteDataTypeItem(TCollection* collection);

  std::string TypeName;
  TSQLiteDataType SQLiteDataType = TSQLiteDataType::stText;
  TFieldType FieldType = TFieldType::ftString;
  std::int32_t Size = 200;
};

class TSQLiteDataTypes : public TCollection {
  TAMSORA_CLASS(TSQLiteDataTypes, TCollection)

  // An empty collection of TSQLiteDataTypeItem.
  TSQLiteDataTypes();

  // The new item at the end, owned by the collection.
  TSQLiteDataTypeItem* AddItem();
  // The item at index, owned by the collection; EListError::OutOfBounds outside 0 .. Count - 1.
  TSQLiteDataTypeItem* Item(std::int32_t index) const;
  // The first item whose TypeName equals typeName, ignoring case and surrounding blanks; nil
  // when none does. Owned by the collection.
  [[nodiscard]] const TSQLiteDataTypeItem* FindItem(std::string_view typeName) const;

  // The FieldType of the first item named typeName; else of the first item whose SQLiteDataType
  // is sqliteDataType; else ftString. Published.
  TFieldType GetFieldType(const std::string& typeName, TSQLiteDataType sqliteDataType) const;
  // The SQLiteDataType of the first item named typeName; else stNull. Published.
  TSQLiteDataType GetSQLiteDataType(const std::string& typeName) const;
};

// What a result column becomes: its field type, its storage and its data size; Named: an item
// names the column's declared type.
struct TColumnMapping {
  TFieldType FieldType;
  data::TStorage Storage;
  std::int32_t DataSize;
  bool Named = false;
};

// The mapping of a column declared as declaredType (empty when the column has none): the text is
// upper-cased under the module's code page, the field type is GetFieldType(text, stText), the
// storage StorageOf(GetSQLiteDataType(text)) (no item, or stNull: text), and the data
// size FieldSize of the field type. Whole-text matching only: no prefix or affinity rules.
TColumnMapping MapDeclaredType(const TSQLiteDataTypes& types, std::string_view declaredType);

// The mapping of a column that no item names, typed by the storage class engineType the engine
// reports for its value (sqlite3_column_type: 1 integer, 2 float, 3 text, 4 blob): ftLargeInt,
// ftFloat, ftString, ftVarBinary, each read in its own storage. Any other engineType (5,
// an SQL NULL, tells nothing) keeps unnamed, as MapDeclaredType made it. Named mappings are
// returned as they are.
[[nodiscard]] TColumnMapping TypedByStorageClass(const TColumnMapping& unnamed, int engineType);

// MapDeclaredType worked out once per declared type: the mappings found so far, kept while the
// collection's content (order, names, storage classes, field types) and the code page stay as
// they were. Used by
// one thread at a time (its provider's, under the lock).
class TColumnMappingCache {
 public:
  // Compares types with the copy the kept mappings were worked out with; when it differs, the
  // mappings are forgotten and the generation advances. Returns the generation (never 0).
  std::uint64_t Refresh(const TSQLiteDataTypes& types);
  // MapDeclaredType(types, declaredType) for the types of the last Refresh.
  [[nodiscard]] TColumnMapping Map(const TSQLiteDataTypes& types, std::string_view declaredType);

 private:
  // Distinct declared types kept at most; beyond, the kept ones are forgotten.
  static constexpr std::size_t kKeptMappings = 256;

  struct TItemCopy {
    std::string TypeName;
    TSQLiteDataType SQLiteDataType;
    TFieldType FieldType;
    friend bool operator==(const TItemCopy&, const TItemCopy&) = default;
  };

  std::uint32_t CodePage_ = 0;
  std::vector<TItemCopy> Items_;
  std::uint64_t Generation_ = 1;
  std::vector<std::pair<std::string, TColumnMapping>> Mappings_;
};

}  // namespace tamsora::sqlite
