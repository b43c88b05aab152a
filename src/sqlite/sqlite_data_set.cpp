#include "sqlite/sqlite_data_set.h"

#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TSQLiteDataSet, "Tamsora_DataPersistence_SQLiteDataSet")

namespace {

XQException RecordOutOfBounds(std::int64_t recNo) {
  return XQException("List index out of bounds (" + std::to_string(recNo) + ")");
}

}  // namespace

TSQLiteDataSet::TSQLiteDataSet() : Fields_(97) { Fields_.SetCaseSensitive(false); }

TSQLiteDataSet::~TSQLiteDataSet() {
  FreeCells();
  for (const InterfacePtr<IField>& field : Columns_)
    static_cast<TDataField&>(*field).DetachDataSet();
  for (const InterfacePtr<IDataRow>& row : Rows_) {
    if (row) static_cast<TDataRow&>(*row).DetachDataSet();
  }
}

void TSQLiteDataSet::AddField(TDataField* field) {
  InterfacePtr<IField> reference(static_cast<IField*>(field));
  Columns_.push_back(reference);
  Fields_.AddInterface(field->FieldName(), reference.Get());
}

void TSQLiteDataSet::AddValues(std::span<void* const> cells) {
  if (cells.empty()) return;
  Cells_.reserve(Cells_.size() + cells.size());  // the only step that can throw
  Cells_.insert(Cells_.end(), cells.begin(), cells.end());
  RecordCountCache_ = 0;
  if (RecNo_ < 1) {
    RecNo_ = 1;
    Bof_ = true;
    Eof_ = false;
  }
}

void TSQLiteDataSet::FreeCells() noexcept {
  RecNo_ = 0;
  Bof_ = true;
  Eof_ = true;
  if (Columns_.empty()) {
    for (void* cell : Cells_) FreeCell(cell, kStorageText);
  } else {
    std::size_t column = 0;
    for (void* cell : Cells_) {
      FreeCell(cell, Column(column).StorageCode());
      if (++column == Columns_.size()) column = 0;
    }
  }
  Cells_.clear();
}

void*& TSQLiteDataSet::CellAt(std::int32_t fieldIndex, std::int32_t storageCode) {
  const std::int64_t position =
      (static_cast<std::int64_t>(RecNo_) - 1) * static_cast<std::int64_t>(Columns_.size()) +
      fieldIndex;
  if (position < 0 || position >= static_cast<std::int64_t>(Cells_.size())) {
    throw EListError::OutOfBounds(position);
  }
  void*& slot = Cells_[static_cast<std::size_t>(position)];
  if (slot == nullptr) {
    switch (storageCode) {
      case kStorageInteger:
        slot = NewIntegerCell(0);
        break;
      case kStorageFloat:
        slot = NewFloatCell(0.0);
        break;
      case kStorageBlob:
        slot = NewBlobCell(nullptr, 0);
        break;
      default:
        break;
    }
  }
  return slot;
}

bool TSQLiteDataSet::IsEmpty() { return Cells_.empty(); }

std::int32_t TSQLiteDataSet::GetRecordCount() {
  if (RecordCountCache_ > 0) return RecordCountCache_;
  RecordCountCache_ =
      Columns_.empty() ? 0 : static_cast<std::int32_t>(Cells_.size() / Columns_.size());
  return RecordCountCache_;
}

std::int32_t TSQLiteDataSet::GetRecNo() { return RecNo_; }

void TSQLiteDataSet::MoveTo(std::int64_t recNo) {
  if (recNo < 1 || recNo > GetRecordCount()) throw RecordOutOfBounds(recNo);
  RecNo_ = static_cast<std::int32_t>(recNo);
}

void TSQLiteDataSet::SetRecNo(std::int32_t value) { MoveTo(value); }

InterfacePtr<IDataRow> TSQLiteDataSet::GetCurrentRow() { return GetRow(RecNo_ - 1); }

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
  return Columns_[static_cast<std::size_t>(index)];
}

InterfacePtr<IField> TSQLiteDataSet::FieldByName(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName);
  return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
}

TDataField& TSQLiteDataSet::RequireField(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName);
  if (!found) throw XQException("Field \"" + fieldName + "\" not found");
  // The columns hold the field, so it outlives the found reference.
  return static_cast<TDataField&>(*static_cast<IField*>(found.Get()));
}

std::int32_t TSQLiteDataSet::GetFieldIndex(const std::string& fieldName) {
  return RequireField(fieldName).GetFieldNo();
}
Variant TSQLiteDataSet::GetFieldValue(const std::string& fieldName) {
  return RequireField(fieldName).GetValue();
}
void TSQLiteDataSet::SetFieldValue(const std::string& fieldName, const Variant& v) {
  RequireField(fieldName).SetValue(v);
}
bool TSQLiteDataSet::GetAsBoolean(const std::string& fieldName) {
  return RequireField(fieldName).GetAsBoolean();
}
void TSQLiteDataSet::SetAsBoolean(const std::string& fieldName, bool value) {
  RequireField(fieldName).SetAsBoolean(value);
}
std::int32_t TSQLiteDataSet::GetAsInteger(const std::string& fieldName) {
  return RequireField(fieldName).GetAsInteger();
}
void TSQLiteDataSet::SetAsInteger(const std::string& fieldName, std::int32_t value) {
  RequireField(fieldName).SetAsInteger(value);
}
std::string TSQLiteDataSet::GetAsString(const std::string& fieldName) {
  return RequireField(fieldName).GetAsString();
}
void TSQLiteDataSet::SetAsString(const std::string& fieldName, const std::string& value) {
  RequireField(fieldName).SetAsString(value);
}
Currency TSQLiteDataSet::GetAsCurrency(const std::string& fieldName) {
  return RequireField(fieldName).GetAsCurrency();
}
void TSQLiteDataSet::SetAsCurrency(const std::string& fieldName, Currency value) {
  RequireField(fieldName).SetAsCurrency(value);
}
double TSQLiteDataSet::GetAsFloat(const std::string& fieldName) {
  return RequireField(fieldName).GetAsFloat();
}
void TSQLiteDataSet::SetAsFloat(const std::string& fieldName, double value) {
  RequireField(fieldName).SetAsFloat(value);
}
TDateTime TSQLiteDataSet::GetAsDateTime(const std::string& fieldName) {
  return RequireField(fieldName).GetAsDateTime();
}
void TSQLiteDataSet::SetAsDateTime(const std::string& fieldName, TDateTime value) {
  RequireField(fieldName).SetAsDateTime(value);
}
std::unique_ptr<TStream> TSQLiteDataSet::GetAsStream(const std::string& fieldName) {
  return RequireField(fieldName).GetAsStream();
}
void TSQLiteDataSet::SetAsStream(const std::string& fieldName, TStream* stream) {
  RequireField(fieldName).SetAsStream(stream);
}
std::string TSQLiteDataSet::GetText(const std::string& fieldName) {
  return RequireField(fieldName).GetText();
}
void TSQLiteDataSet::SetText(const std::string& fieldName, const std::string& value) {
  RequireField(fieldName).SetText(value);
}

Variant TSQLiteDataSet::GetData() { return Variant::Null(); }
void TSQLiteDataSet::SetData(const Variant& /*value*/) {}
std::string TSQLiteDataSet::GetXMLData() { return {}; }
void TSQLiteDataSet::SetXMLData(const std::string& /*value*/) {}
void TSQLiteDataSet::Refresh() {}

bool TSQLiteDataSet::Eof() { return Eof_; }
bool TSQLiteDataSet::Bof() { return Bof_; }

void TSQLiteDataSet::First() {
  if (IsEmpty()) return;
  RecNo_ = 1;
  Bof_ = true;
  Eof_ = false;
}

void TSQLiteDataSet::Next() {
  if (IsEmpty()) return;
  Bof_ = false;
  if (RecNo_ < GetRecordCount()) {
    ++RecNo_;
  } else {
    RecNo_ = GetRecordCount();
    Eof_ = true;
  }
}

void TSQLiteDataSet::Prior() {
  if (IsEmpty()) return;
  if (RecNo_ > 1) {
    --RecNo_;
  } else {
    RecNo_ = 1;
    Bof_ = true;
  }
  Eof_ = false;
}

void TSQLiteDataSet::Last() {
  if (IsEmpty()) return;
  RecNo_ = GetRecordCount();
  Bof_ = false;
  Eof_ = true;
}

}  // namespace tamsora::sqlite
