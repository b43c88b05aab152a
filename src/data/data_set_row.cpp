/*
 * Lets a single record be read and written through a data set that knows just one current record.
 * A row stores a plain pointer to its data set and a record number, and holds no values itself.
 * Value calls go through Current(), which checks the pointer, moves the shared cursor and hands
 * back the data set for the real operation. Rows of one data set therefore move the same cursor.
 */
#include "data/data_set_row.h"

#include "data/fill_object.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {

TAMSORA_REGISTER_CLASS(TDataSetRow, "Tamsora_DataPersistence_DataSet")

TDataSetRow::TDataSetRow(IDataSet* dataSet, std::int32_t recNo)
    : DataSet_(dataSet), RecNo_(recNo) {}

// The check relies on DetachDataSet having set the pointer to null; the row does not keep its data
// set alive.
IDataSet& TDataSetRow::Owner() {
  if (DataSet_ == nullptr) {
    throw XQException("Row " + std::to_string(RecNo_) +
                      " is used after its data set was destroyed");
  }
  return *DataSet_;
}

// The cursor is moved on each call because another row may have moved it since. Reading row 3 and
// then row 7 leaves the data set on 7, and the next access to row 3 moves it back.
IDataSet& TDataSetRow::Current() {
  IDataSet& dataSet = Owner();
  dataSet.SetRecNo(RecNo_);
  return dataSet;
}

std::int32_t TDataSetRow::GetRecNo() { return RecNo_; }

// The column count is the same for every record, so this uses Owner() and leaves the cursor where
// it is.
std::int32_t TDataSetRow::GetFieldCount() { return Owner().GetFieldCount(); }

InterfacePtr<IField> TDataSetRow::GetField(std::int32_t index) { return Current().GetField(index); }
InterfacePtr<IField> TDataSetRow::FieldByName(const std::string& fieldName) {
  return Current().FieldByName(fieldName);
}
// The cursor moves here too, although a column's index does not depend on the record.
std::int32_t TDataSetRow::GetFieldIndex(const std::string& fieldName) {
  return Current().GetFieldIndex(fieldName);
}
Variant TDataSetRow::GetFieldValue(const std::string& fieldName) {
  return Current().GetFieldValue(fieldName);
}
void TDataSetRow::SetFieldValue(const std::string& fieldName, const Variant& v) {
  Current().SetFieldValue(fieldName, v);
}
bool TDataSetRow::GetAsBoolean(const std::string& fieldName) {
  return Current().GetAsBoolean(fieldName);
}
void TDataSetRow::SetAsBoolean(const std::string& fieldName, bool value) {
  Current().SetAsBoolean(fieldName, value);
}
std::int32_t TDataSetRow::GetAsInteger(const std::string& fieldName) {
  return Current().GetAsInteger(fieldName);
}
void TDataSetRow::SetAsInteger(const std::string& fieldName, std::int32_t value) {
  Current().SetAsInteger(fieldName, value);
}
std::string TDataSetRow::GetAsString(const std::string& fieldName) {
  return Current().GetAsString(fieldName);
}
void TDataSetRow::SetAsString(const std::string& fieldName, const std::string& value) {
  Current().SetAsString(fieldName, value);
}
Currency TDataSetRow::GetAsCurrency(const std::string& fieldName) {
  return Current().GetAsCurrency(fieldName);
}
void TDataSetRow::SetAsCurrency(const std::string& fieldName, Currency value) {
  Current().SetAsCurrency(fieldName, value);
}
double TDataSetRow::GetAsFloat(const std::string& fieldName) {
  return Current().GetAsFloat(fieldName);
}
void TDataSetRow::SetAsFloat(const std::string& fieldName, double value) {
  Current().SetAsFloat(fieldName, value);
}
TDateTime TDataSetRow::GetAsDateTime(const std::string& fieldName) {
  return Current().GetAsDateTime(fieldName);
}
void TDataSetRow::SetAsDateTime(const std::string& fieldName, TDateTime value) {
  Current().SetAsDateTime(fieldName, value);
}
std::unique_ptr<TStream> TDataSetRow::GetAsStream(const std::string& fieldName) {
  return Current().GetAsStream(fieldName);
}
void TDataSetRow::SetAsStream(const std::string& fieldName, TStream* stream) {
  Current().SetAsStream(fieldName, stream);
}
std::string TDataSetRow::GetText(const std::string& fieldName) {
  return Current().GetText(fieldName);
}
void TDataSetRow::SetText(const std::string& fieldName, const std::string& value) {
  Current().SetText(fieldName, value);
}

// The data:: prefix is needed, since the plain name would find this member. The row passes itself,
// so each column read comes back through GetField and Current().
void TDataSetRow::FillObject(TObject* object) { data::FillObject(*this, object); }

}  // namespace tamsora::data
