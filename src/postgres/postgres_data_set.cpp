#include "postgres/postgres_data_set.h"

#include <limits>
#include <string>
#include <utility>

#include "data/data_set_row.h"
#include "tamsora/exceptions.h"

namespace tamsora::postgres {

TAMSORA_REGISTER_CLASS(TPostgresDataSet, "Tamsora_DataPersistence_PostgresDataSet")

namespace {

XQException RecordOutOfBounds(std::int64_t recNo) {
  return XQException("List index out of bounds (" + std::to_string(recNo) + ")");
}

}  // namespace

TPostgresDataSet::TPostgresDataSet() : Fields_(97) { Fields_.SetCaseSensitive(false); }

TPostgresDataSet::~TPostgresDataSet() {
  for (const InterfacePtr<IField>& field : Columns_) {
    static_cast<TPostgresDataField&>(*field).DetachDataSet();
  }
  for (const InterfacePtr<IDataRow>& row : Rows_) {
    if (row) static_cast<data::TDataSetRow&>(*row).DetachDataSet();
  }
}

void TPostgresDataSet::AddField(TPostgresDataField* field) {
  InterfacePtr<IField> reference(static_cast<IField*>(field));
  Columns_.push_back(reference);
  Fields_.AddInterface(field->FieldName(), reference.Get());
}

void TPostgresDataSet::SetContent(std::vector<TPostgresCell> cells, std::string bytes) {
  Cells_ = std::move(cells);
  Bytes_ = std::move(bytes);
  RecordCount_ = Columns_.empty() ? 0 : static_cast<std::int32_t>(Cells_.size() / Columns_.size());
  if (Cells_.empty()) {
    RecNo_ = 0;
    Bof_ = true;
    Eof_ = true;
  } else {
    RecNo_ = 1;
    Bof_ = true;
    Eof_ = false;
  }
}

TPostgresCell& TPostgresDataSet::CellAt(std::int32_t fieldIndex) {
  const std::int64_t position =
      (static_cast<std::int64_t>(RecNo_) - 1) * static_cast<std::int64_t>(Columns_.size()) +
      fieldIndex;
  if (position < 0 || position >= static_cast<std::int64_t>(Cells_.size())) {
    throw EListError::OutOfBounds(position);
  }
  return Cells_[static_cast<std::size_t>(position)];
}

void TPostgresDataSet::StoreBytes(TPostgresCell& cell, std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw XQException("A value of " + std::to_string(bytes.size()) + " bytes does not fit a cell");
  }
  const std::size_t offset = Bytes_.size();
  Bytes_.append(bytes);
  cell.Offset = offset;
  cell.Size = static_cast<std::uint32_t>(bytes.size());
  cell.Null = false;
}

bool TPostgresDataSet::IsEmpty() { return Cells_.empty(); }

std::int32_t TPostgresDataSet::GetRecordCount() { return RecordCount_; }

std::int32_t TPostgresDataSet::GetRecNo() { return RecNo_; }

void TPostgresDataSet::MoveTo(std::int64_t recNo) {
  if (recNo < 1 || recNo > GetRecordCount()) throw RecordOutOfBounds(recNo);
  RecNo_ = static_cast<std::int32_t>(recNo);
}

void TPostgresDataSet::SetRecNo(std::int32_t value) { MoveTo(value); }

InterfacePtr<IDataRow> TPostgresDataSet::GetCurrentRow() { return GetRow(RecNo_ - 1); }

InterfacePtr<IDataRow> TPostgresDataSet::GetRow(std::int32_t index) {
  MoveTo(static_cast<std::int64_t>(index) + 1);
  const auto position = static_cast<std::size_t>(index);
  if (Rows_.size() <= position) Rows_.resize(position + 1);
  InterfacePtr<IDataRow>& row = Rows_[position];
  if (!row)
    row = InterfacePtr<IDataRow>(
        common::NewObject<data::TDataSetRow>(static_cast<IDataSet*>(this), index + 1));
  return row;
}

std::int32_t TPostgresDataSet::GetFieldCount() {
  return static_cast<std::int32_t>(Columns_.size());
}

InterfacePtr<IField> TPostgresDataSet::GetField(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= Columns_.size()) {
    throw EListError::OutOfBounds(index);
  }
  return Columns_[static_cast<std::size_t>(index)];
}

InterfacePtr<IField> TPostgresDataSet::FieldByName(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName);
  return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
}

TPostgresDataField& TPostgresDataSet::RequireField(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName);
  if (!found) throw XQException("Field \"" + fieldName + "\" not found");
  // The columns hold the field, so it outlives the found reference.
  return static_cast<TPostgresDataField&>(*static_cast<IField*>(found.Get()));
}

std::int32_t TPostgresDataSet::GetFieldIndex(const std::string& fieldName) {
  return RequireField(fieldName).GetFieldNo();
}
Variant TPostgresDataSet::GetFieldValue(const std::string& fieldName) {
  return RequireField(fieldName).GetValue();
}
void TPostgresDataSet::SetFieldValue(const std::string& fieldName, const Variant& v) {
  RequireField(fieldName).SetValue(v);
}
bool TPostgresDataSet::GetAsBoolean(const std::string& fieldName) {
  return RequireField(fieldName).GetAsBoolean();
}
void TPostgresDataSet::SetAsBoolean(const std::string& fieldName, bool value) {
  RequireField(fieldName).SetAsBoolean(value);
}
std::int32_t TPostgresDataSet::GetAsInteger(const std::string& fieldName) {
  return RequireField(fieldName).GetAsInteger();
}
void TPostgresDataSet::SetAsInteger(const std::string& fieldName, std::int32_t value) {
  RequireField(fieldName).SetAsInteger(value);
}
std::string TPostgresDataSet::GetAsString(const std::string& fieldName) {
  return RequireField(fieldName).GetAsString();
}
void TPostgresDataSet::SetAsString(const std::string& fieldName, const std::string& value) {
  RequireField(fieldName).SetAsString(value);
}
Currency TPostgresDataSet::GetAsCurrency(const std::string& fieldName) {
  return RequireField(fieldName).GetAsCurrency();
}
void TPostgresDataSet::SetAsCurrency(const std::string& fieldName, Currency value) {
  RequireField(fieldName).SetAsCurrency(value);
}
double TPostgresDataSet::GetAsFloat(const std::string& fieldName) {
  return RequireField(fieldName).GetAsFloat();
}
void TPostgresDataSet::SetAsFloat(const std::string& fieldName, double value) {
  RequireField(fieldName).SetAsFloat(value);
}
TDateTime TPostgresDataSet::GetAsDateTime(const std::string& fieldName) {
  return RequireField(fieldName).GetAsDateTime();
}
void TPostgresDataSet::SetAsDateTime(const std::string& fieldName, TDateTime value) {
  RequireField(fieldName).SetAsDateTime(value);
}
std::unique_ptr<TStream> TPostgresDataSet::GetAsStream(const std::string& fieldName) {
  return RequireField(fieldName).GetAsStream();
}
void TPostgresDataSet::SetAsStream(const std::string& fieldName, TStream* stream) {
  RequireField(fieldName).SetAsStream(stream);
}
std::string TPostgresDataSet::GetText(const std::string& fieldName) {
  return RequireField(fieldName).GetText();
}
void TPostgresDataSet::SetText(const std::string& fieldName, const std::string& value) {
  RequireField(fieldName).SetText(value);
}

Variant TPostgresDataSet::GetData() { return Variant::Null(); }
void TPostgresDataSet::SetData(const Variant& /*value*/) {}
std::string TPostgresDataSet::GetXMLData() { return {}; }
void TPostgresDataSet::SetXMLData(const std::string& /*value*/) {}
void TPostgresDataSet::Refresh() {}

bool TPostgresDataSet::Eof() { return Eof_; }
bool TPostgresDataSet::Bof() { return Bof_; }

void TPostgresDataSet::First() {
  if (IsEmpty()) return;
  RecNo_ = 1;
  Bof_ = true;
  Eof_ = false;
}

void TPostgresDataSet::Next() {
  if (IsEmpty()) return;
  Bof_ = false;
  if (RecNo_ < GetRecordCount()) {
    ++RecNo_;
  } else {
    RecNo_ = GetRecordCount();
    Eof_ = true;
  }
}

void TPostgresDataSet::Prior() {
  if (IsEmpty()) return;
  if (RecNo_ > 1) {
    --RecNo_;
  } else {
    RecNo_ = 1;
    Bof_ = true;
  }
  Eof_ = false;
}

void TPostgresDataSet::Last() {
  if (IsEmpty()) return;
  RecNo_ = GetRecordCount();
  Bof_ = false;
  Eof_ = true;
}

}  // namespace tamsora::postgres
