#include "data/result_data_set.h"

#include <utility>

#include "tamsora/exceptions.h"

namespace tamsora::data {

TAMSORA_REGISTER_CLASS(TResultDataSet, "Tamsora_DataPersistence_DataSet")

TResultDataSet::TResultDataSet(const TValueRules& rules)
    : Rules_(&rules), Rows_(static_cast<IDataSet*>(this)) {}

TResultDataSet::~TResultDataSet() {
  for (std::size_t position = 0; position < Fields_.size(); ++position) {
    Field(position).DetachDataSet();
  }
}

void TResultDataSet::AddColumn(std::string_view fieldName, TFieldType dataType, TStorage storage,
                               std::int32_t dataSize) {
  const auto index = static_cast<std::int32_t>(Fields_.size());
  InterfacePtr<IField> field(static_cast<IField*>(
      common::NewObject<TDataField>(this, fieldName, index, dataType, storage, dataSize)));
  Table_.AddColumn(storage);
  Fields_.push_back(field);
  if (Names_) Names_->AddInterface(Field(Fields_.size() - 1).FieldName(), field.Get());
}

void TResultDataSet::RowsAdded() noexcept {
  if (Table_.RowCount() != 0) Cursor_.RecordsAdded();
}

[[gnu::cold]] void TResultDataSet::RaiseNoValue(std::int32_t fieldIndex) const {
  throw EListError::OutOfBounds((static_cast<std::int64_t>(Cursor_.RecNo()) - 1) *
                                    static_cast<std::int64_t>(Fields_.size()) +
                                fieldIndex);
}

InterfacePtr<IDataRow> TResultDataSet::GetRow(std::int32_t index) {
  MoveTo(static_cast<std::int64_t>(index) + 1);
  return Rows_.Row(index);
}

void TResultDataSet::First() {
  if (Table_.RowCount() != 0) Cursor_.First();
}
void TResultDataSet::Prior() {
  if (Table_.RowCount() != 0) Cursor_.Prior();
}
void TResultDataSet::Last() {
  if (Table_.RowCount() != 0) Cursor_.Last(GetRecordCount());
}

InterfacePtr<IField> TResultDataSet::GetField(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= Fields_.size()) {
    throw EListError::OutOfBounds(index);
  }
  return Fields_[static_cast<std::size_t>(index)];
}

common::TSortableHashStringInterfaceList& TResultDataSet::Names() {
  if (!Names_) {
    auto names = std::make_unique<common::TSortableHashStringInterfaceList>(97);
    names->SetCaseSensitive(false);
    for (std::size_t position = 0; position < Fields_.size(); ++position) {
      names->AddInterface(Field(position).FieldName(), Fields_[position].Get());
    }
    Names_ = std::move(names);
  }
  return *Names_;
}

InterfacePtr<IField> TResultDataSet::FieldByName(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Names().FindInterface(fieldName);
  return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
}

TDataField& TResultDataSet::RequireField(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Names().FindInterface(fieldName);
  if (!found) throw XQException("Field \"" + fieldName + "\" not found");
  // The data set holds the field, so it outlives the found reference.
  return static_cast<TDataField&>(*static_cast<IField*>(found.Get()));
}

std::int32_t TResultDataSet::GetFieldIndex(const std::string& fieldName) {
  return RequireField(fieldName).GetFieldNo();
}
Variant TResultDataSet::GetFieldValue(const std::string& fieldName) {
  return RequireField(fieldName).GetValue();
}
void TResultDataSet::SetFieldValue(const std::string& fieldName, const Variant& v) {
  RequireField(fieldName).SetValue(v);
}
bool TResultDataSet::GetAsBoolean(const std::string& fieldName) {
  return RequireField(fieldName).GetAsBoolean();
}
void TResultDataSet::SetAsBoolean(const std::string& fieldName, bool value) {
  RequireField(fieldName).SetAsBoolean(value);
}
std::int32_t TResultDataSet::GetAsInteger(const std::string& fieldName) {
  return RequireField(fieldName).GetAsInteger();
}
void TResultDataSet::SetAsInteger(const std::string& fieldName, std::int32_t value) {
  RequireField(fieldName).SetAsInteger(value);
}
std::string TResultDataSet::GetAsString(const std::string& fieldName) {
  return RequireField(fieldName).GetAsString();
}
void TResultDataSet::SetAsString(const std::string& fieldName, const std::string& value) {
  RequireField(fieldName).SetAsString(value);
}
Currency TResultDataSet::GetAsCurrency(const std::string& fieldName) {
  return RequireField(fieldName).GetAsCurrency();
}
void TResultDataSet::SetAsCurrency(const std::string& fieldName, Currency value) {
  RequireField(fieldName).SetAsCurrency(value);
}
double TResultDataSet::GetAsFloat(const std::string& fieldName) {
  return RequireField(fieldName).GetAsFloat();
}
void TResultDataSet::SetAsFloat(const std::string& fieldName, double value) {
  RequireField(fieldName).SetAsFloat(value);
}
TDateTime TResultDataSet::GetAsDateTime(const std::string& fieldName) {
  return RequireField(fieldName).GetAsDateTime();
}
void TResultDataSet::SetAsDateTime(const std::string& fieldName, TDateTime value) {
  RequireField(fieldName).SetAsDateTime(value);
}
std::unique_ptr<TStream> TResultDataSet::GetAsStream(const std::string& fieldName) {
  return RequireField(fieldName).GetAsStream();
}
void TResultDataSet::SetAsStream(const std::string& fieldName, TStream* stream) {
  RequireField(fieldName).SetAsStream(stream);
}
std::string TResultDataSet::GetText(const std::string& fieldName) {
  return RequireField(fieldName).GetText();
}
void TResultDataSet::SetText(const std::string& fieldName, const std::string& value) {
  RequireField(fieldName).SetText(value);
}

}  // namespace tamsora::data
