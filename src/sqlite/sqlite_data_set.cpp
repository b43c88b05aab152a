/*
 * Builds a query result in memory and serves it by position, record and name. Columns have to be
 * described before values arrive, because the column count turns a flat cell number into a record
 * and a column. A column's field takes a slot of the reserved block while slots last and gets its
 * own storage afterwards; the name table and the row objects are made on demand. CellAt computes a
 * position from the cursor and reads through a remembered span, which CellAtOutsideSpan replaces
 * when the position falls outside it.
 */
#include "sqlite/sqlite_data_set.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "tamsora/exceptions.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TSQLiteDataSet, "Tamsora_DataPersistence_SQLiteDataSet")

TSQLiteDataSet::TSQLiteDataSet() = default;

TSQLiteDataSet::~TSQLiteDataSet() {
  Cursor().Reset();
  // Detaching comes before any reference is given up, since Field() still has to find a live field
  // at every position.
  for (std::size_t position = 0; position < static_cast<std::size_t>(ColumnCount_); ++position) {
    Field(position).DetachDataSet();
  }
  for (const InterfacePtr<IDataRow>& row : Rows_) {
    // GetRow grows Rows_ with empty entries, so rows nobody asked for are null here.
    if (row) static_cast<TDataRow&>(*row).DetachDataSet();
  }
  // The data set's references to the fields in the block. A field referenced nowhere else is
  // destroyed in its slot, its hold of the block going with the data set's; one still
  // referenced elsewhere keeps the block, which goes with the last of them.
  std::size_t destroyedInPlace = 0;
  // Covers the block's fields only; the references in MoreFields_ go when that vector is
  // destroyed.
  for (std::size_t position = 0; position < BlockFields_; ++position) {
    TDataField& field = Field(position);
    if (field.SoleReference()) {
      std::destroy_at(&field);
      ++destroyedInPlace;
    } else {
      field.Release();
    }
  }
  // Runs even when no slot was filled, so a reserved but unused block is given up too. With three
  // block fields, one of them still referenced elsewhere, the count passed is 2.
  if (FieldBlock_ != nullptr) FieldBlock_->Drop(destroyedInPlace);
}

void TSQLiteDataSet::ReserveColumns(std::size_t count) {
  // Field() takes positions below BlockFields_ from the block, so the block can only hold the
  // first columns and is pointless once a column exists. A second reservation would overwrite the
  // pointer to the first.
  if (FieldBlock_ != nullptr || ColumnCount_ > 0 || count == 0) return;
  static_assert(alignof(TDataField) <= 16, "a block's slots are 16-aligned");
  FieldBlock_ = common::TObjectBlock::Create(count, common::kCreatedSize<TDataField>);
}

void TSQLiteDataSet::AddField(TDataField* field) {
  InterfacePtr<IField> reference(static_cast<IField*>(field));
  // If the vector cannot grow, the local reference releases the field and ColumnCount_ is still
  // unchanged.
  MoreFields_.push_back(std::move(reference));
  Append(*field);
}

void TSQLiteDataSet::AddColumn(std::string_view fieldName, TFieldType dataType,
                               std::int32_t storageCode, std::int32_t dataSize) {
  const auto position = static_cast<std::size_t>(ColumnCount_);
  const auto index = static_cast<std::int32_t>(position);
  // A slot is used only while all earlier columns are in the block as well; one column added
  // through AddField first makes position and BlockFields_ differ for good. With room for 2,
  // columns 0 and 1 take slots and column 2 goes to AddField.
  if (FieldBlock_ == nullptr || position != BlockFields_ || position >= FieldBlock_->Count()) {
    AddField(
        common::NewObject<TDataField>(this, dataType, storageCode, fieldName, index, dataSize));
    return;
  }
  // The field's construction count is the data set's reference.
  IField* field =
      common::NewInterfaceAt<IField, TDataField>(common::TObjectSlot{FieldBlock_, position}, this,
                                                 dataType, storageCode, fieldName, index, dataSize)
          .Detach();
  // Raised only after the construction succeeded, so the destructor never visits a slot without a
  // field.
  ++BlockFields_;
  Append(static_cast<TDataField&>(*field));
}

void TSQLiteDataSet::Append(TDataField& field) {
  ++ColumnCount_;
  // Keeps an already built name table in step; without one, Names() picks the field up later.
  if (Fields_) Fields_->AddInterface(field.FieldName(), static_cast<IField*>(&field));
}

void TSQLiteDataSet::AddValues(std::span<void* const> cells) {
  std::size_t index = 0;
  try {
    for (; index < cells.size(); ++index) {
      void* cell = cells[index];
      const auto columns = static_cast<std::size_t>(ColumnCount_);
      // The column follows from the number of cells stored so far, so a call may continue a
      // half-filled record: with 3 columns and 7 cells, the next value belongs to column 7 % 3 =
      // 1.
      const std::size_t column = columns == 0 ? 0 : Cells_.Size() % columns;
      const std::int32_t code = columns == 0 ? kStorageText : Field(column).StorageCode();
      std::int64_t number = 0;
      // A null cell still takes its place, or later values would shift columns: it is stored as 0,
      // 0.0, an empty blob or an absent text. Codes other than integer, float and blob are read as
      // text.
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
      // Freed after the copy and before index advances, so when an append throws, index still
      // names a cell that has to be freed.
      FreeCell(cell, code);
    }
  } catch (...) {
    const auto columns = static_cast<std::size_t>(ColumnCount_);
    for (std::size_t rest = index; rest < cells.size(); ++rest) {
      // Continues the column count from the failed cell. With 3 columns, 7 stored cells and index
      // 2, cell 4 belongs to column (7 + 4 - 2) % 3 = 0.
      const std::size_t column = columns == 0 ? 0 : (Cells_.Size() + rest - index) % columns;
      FreeCell(cells[rest], columns == 0 ? kStorageText : Field(column).StorageCode());
    }
    // Cells appended before the failure stay, so the cursor and the record count have to learn of
    // them.
    ValuesAdded();
    throw;
  }
  ValuesAdded();
}

void TSQLiteDataSet::ValuesAdded() {
  if (Cells_.Empty()) return;
  // Zero makes GetRecordCount divide again at its next call.
  RecordCountCache_ = 0;
  Cursor().RecordsAdded();
}

std::optional<TCell> TSQLiteDataSet::CurrentCell(std::int32_t fieldIndex) noexcept {
  const std::int64_t position = CellPosition(fieldIndex);
  // Without a record the position is negative: RecNo 0, 4 columns and field 1 give (0 - 1) * 4 + 1
  // = -3.
  if (position < 0 || position >= static_cast<std::int64_t>(Cells_.Size())) return std::nullopt;
  return Cells_[static_cast<std::size_t>(position)];
}

TCell TSQLiteDataSet::CellAtOutsideSpan(std::int64_t position) {
  if (position < 0 || position >= static_cast<std::int64_t>(Cells_.Size())) {
    throw EListError::OutOfBounds(position);
  }
  Span_ = Cells_.SpanAt(static_cast<std::size_t>(position));
  // Values and Flags are indexed from the start of the span: if it begins at cell 128, cell 130 is
  // entry 2.
  return {Span_.Values[static_cast<std::size_t>(position) - Span_.First],
          Span_.Flags[static_cast<std::size_t>(position) - Span_.First]};
}

common::TSortableHashStringInterfaceList& TSQLiteDataSet::Names() {
  if (!Fields_) {
    // Filled as a local and stored when complete, so an exception halfway leaves no partial table
    // behind.
    auto names = std::make_unique<common::TSortableHashStringInterfaceList>(97);
    names->SetCaseSensitive(false);
    for (std::size_t position = 0; position < static_cast<std::size_t>(ColumnCount_); ++position) {
      TDataField& field = Field(position);
      names->AddInterface(field.FieldName(), static_cast<IField*>(&field));
    }
    Fields_ = std::move(names);
  }
  return *Fields_;
}

InterfacePtr<IDataRow> TSQLiteDataSet::GetRow(std::int32_t index) {
  // Asking for a row also moves the cursor to it; index 0 is record 1.
  MoveTo(static_cast<std::int64_t>(index) + 1);
  const auto position = static_cast<std::size_t>(index);
  // A first request for index 4 makes five entries, of which 0 to 3 stay empty; later requests for
  // the same index return the same row object.
  if (Rows_.size() <= position) Rows_.resize(position + 1);
  InterfacePtr<IDataRow>& row = Rows_[position];
  if (!row) row = InterfacePtr<IDataRow>(common::NewObject<TDataRow>(this, index + 1));
  return row;
}

std::int32_t TSQLiteDataSet::GetFieldCount() { return static_cast<std::int32_t>(ColumnCount_); }

InterfacePtr<IField> TSQLiteDataSet::GetField(std::int32_t index) {
  if (index < 0 || index >= ColumnCount_) throw EListError::OutOfBounds(index);
  return InterfacePtr<IField>(&Field(static_cast<std::size_t>(index)));
}

InterfacePtr<IField> TSQLiteDataSet::FieldByName(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Names().FindInterface(fieldName);
  // The cast keeps a null pointer null, so an unknown name gives an empty result, where
  // RequireField throws.
  return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
}

TDataField& TSQLiteDataSet::RequireField(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Names().FindInterface(fieldName);
  if (!found) throw XQException("Field \"" + fieldName + "\" not found");
  // The columns hold the field, so it outlives the found reference.
  return static_cast<TDataField&>(*static_cast<IField*>(found.Get()));
}

}  // namespace tamsora::sqlite
