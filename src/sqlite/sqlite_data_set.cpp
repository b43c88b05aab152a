#include "sqlite/sqlite_data_set.h"

#include <cstring>
#include <string>
#include <utility>

#include "tamsora/exceptions.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TSQLiteDataSet, "Tamsora_DataPersistence_SQLiteDataSet")

TSQLiteDataSet::TSQLiteDataSet() = default;

TSQLiteDataSet::~TSQLiteDataSet() {
  Cursor().Reset();
  for (const TColumn& column : Columns_) {
    if (column.Field) static_cast<TDataField&>(*column.Field).DetachDataSet();
  }
  for (const InterfacePtr<IDataRow>& row : Rows_) {
    if (row) static_cast<TDataRow&>(*row).DetachDataSet();
  }
  // Fields still referenced keep the block; it goes with the last of them.
  if (FieldBlock_ != nullptr) FieldBlock_->Drop();
}

void TSQLiteDataSet::AddField(TDataField* field) {
  InterfacePtr<IField> reference(static_cast<IField*>(field));
  Columns_.push_back({field->FieldName(), field->GetDataType(), field->StorageCode(),
                      field->GetDataSize(), reference});
  ColumnCount_ = static_cast<std::int64_t>(Columns_.size());
  if (Fields_) Fields_->AddInterface(field->FieldName(), reference.Get());
}

void TSQLiteDataSet::AddColumn(std::string fieldName, TFieldType dataType, std::int32_t storageCode,
                               std::int32_t dataSize) {
  Columns_.push_back({std::move(fieldName), dataType, storageCode, dataSize, nullptr});
  ColumnCount_ = static_cast<std::int64_t>(Columns_.size());
  if (Fields_) Names().AddInterface(Columns_.back().Name, Column(Columns_.size() - 1).Get());
}

void TSQLiteDataSet::AddValues(std::span<void* const> cells) {
  std::size_t index = 0;
  try {
    for (; index < cells.size(); ++index) {
      void* cell = cells[index];
      const std::size_t column = Columns_.empty() ? 0 : Cells_.Size() % Columns_.size();
      const std::int32_t code = Columns_.empty() ? kStorageText : Columns_[column].StorageCode;
      std::int64_t number = 0;
      switch (code) {
        case kStorageInteger:
          if (cell != nullptr) std::memcpy(&number, cell, sizeof number);
          Cells_.AppendInteger(number);
          break;
        case kStorageFloat: {
          double real = 0.0;
          if (cell != nullptr) std::memcpy(&real, cell, sizeof real);
          Cells_.AppendFloat(real);
          break;
        }
        case kStorageBlob:
          if (cell == nullptr) {
            Cells_.AppendBlob(nullptr, 0);
          } else {
            const auto& blob = *static_cast<const TBlobCell*>(cell);
            Cells_.AppendBlob(blob.Data,
                              blob.Data != nullptr ? static_cast<std::size_t>(blob.Size) : 0);
          }
          break;
        default:
          if (cell == nullptr) {
            Cells_.AppendAbsentText();
          } else {
            Cells_.AppendText(static_cast<const char*>(cell));
          }
          break;
      }
      FreeCell(cell, code);
    }
  } catch (...) {
    for (std::size_t rest = index; rest < cells.size(); ++rest) {
      const std::size_t column =
          Columns_.empty() ? 0 : (Cells_.Size() + rest - index) % Columns_.size();
      FreeCell(cells[rest], Columns_.empty() ? kStorageText : Columns_[column].StorageCode);
    }
    ValuesAdded();
    throw;
  }
  ValuesAdded();
}

void TSQLiteDataSet::ValuesAdded() {
  if (Cells_.Empty()) return;
  RecordCountCache_ = 0;
  Cursor().RecordsAdded();
}

std::optional<TCell> TSQLiteDataSet::CurrentCell(std::int32_t fieldIndex) noexcept {
  const std::int64_t position = CellPosition(fieldIndex);
  if (position < 0 || position >= static_cast<std::int64_t>(Cells_.Size())) return std::nullopt;
  return Cells_[static_cast<std::size_t>(position)];
}

TCell TSQLiteDataSet::CellAtOutsideSpan(std::int64_t position) {
  if (position < 0 || position >= static_cast<std::int64_t>(Cells_.Size())) {
    throw EListError::OutOfBounds(position);
  }
  Span_ = Cells_.SpanAt(static_cast<std::size_t>(position));
  return {Span_.Values[static_cast<std::size_t>(position) - Span_.First],
          Span_.Flags[static_cast<std::size_t>(position) - Span_.First]};
}

const InterfacePtr<IField>& TSQLiteDataSet::Column(std::size_t position) {
  TColumn& column = Columns_[position];
  if (!column.Field) {
    // The fields share one block, made for the columns there are at the first field; a column
    // added later has a field of its own.
    static_assert(alignof(TDataField) <= 16, "a block's slots are 16-aligned");
    if (FieldBlock_ == nullptr) {
      FieldBlock_ = common::TObjectBlock::Create(Columns_.size(), common::kCreatedSize<TDataField>);
    }
    const auto index = static_cast<std::int32_t>(position);
    column.Field = position < FieldBlock_->Count()
                       ? common::NewInterfaceAt<IField, TDataField>(
                             common::TObjectSlot{FieldBlock_, position}, this, column.DataType,
                             column.StorageCode, column.Name, index, column.DataSize)
                       : common::NewInterface<IField, TDataField>(this, column.DataType,
                                                                  column.StorageCode, column.Name,
                                                                  index, column.DataSize);
  }
  return column.Field;
}

common::TSortableHashStringInterfaceList& TSQLiteDataSet::Names() {
  if (!Fields_) {
    auto names = std::make_unique<common::TSortableHashStringInterfaceList>(97);
    names->SetCaseSensitive(false);
    for (std::size_t position = 0; position < Columns_.size(); ++position) {
      names->AddInterface(Columns_[position].Name, Column(position).Get());
    }
    Fields_ = std::move(names);
  }
  return *Fields_;
}

InterfacePtr<IDataRow> TSQLiteDataSet::GetRow(std::int32_t index) {
  MoveTo(static_cast<std::int64_t>(index) + 1);
  const auto position = static_cast<std::size_t>(index);
  if (Rows_.size() <= position) Rows_.resize(position + 1);
  InterfacePtr<IDataRow>& row = Rows_[position];
  if (!row) row = InterfacePtr<IDataRow>(common::NewObject<TDataRow>(this, index + 1));
  return row;
}

std::int32_t TSQLiteDataSet::GetFieldCount() { return static_cast<std::int32_t>(Columns_.size()); }

InterfacePtr<IField> TSQLiteDataSet::GetField(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= Columns_.size()) {
    throw EListError::OutOfBounds(index);
  }
  return Column(static_cast<std::size_t>(index));
}

InterfacePtr<IField> TSQLiteDataSet::FieldByName(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Names().FindInterface(fieldName);
  return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
}

TDataField& TSQLiteDataSet::RequireField(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Names().FindInterface(fieldName);
  if (!found) throw XQException("Field \"" + fieldName + "\" not found");
  // The columns hold the field, so it outlives the found reference.
  return static_cast<TDataField&>(*static_cast<IField*>(found.Get()));
}

}  // namespace tamsora::sqlite
