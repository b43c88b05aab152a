/*
 * Forwards a row's operations to its data set, addressed by a fixed record number. Field access
 * passes through Current(), which checks that the data set still exists and moves its cursor to
 * this record before the call is made. The row holds no values, so a write through one row is seen
 * by other readers of that record. The cursor is shared by the rows and is not put back
 * afterwards.
 */
#include "data/data_row.h"

#include <string>
#include <utility>

#include "data/fill_object.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {

TAMSORA_REGISTER_CLASS(TDataRow, "Tamsora_DataPersistence_DataSet")

TDataRow::TDataRow(std::shared_ptr<const TRowLink> link, std::int32_t recNo)
    : Link_(std::move(link)), RecNo_(recNo) {}

// Checked anew on each call, because the data set can go away between two uses of a row; the
// shared link outlives it and then holds nil.
IDataSet& TDataRow::Owner() const {
  if (Link_->DataSet == nullptr) {
    throw XQException("Row " + std::to_string(RecNo_) +
                      " is used after its data set was destroyed");
  }
  return *Link_->DataSet;
}

// Use the result at once: after access through row 3 and then row 7, the data set stands on record
// 7, and a TDataField obtained through row 3 now serves record 7 too.
IDataSet& TDataRow::Current() const {
  IDataSet& dataSet = Owner();
  dataSet.SetRecNo(RecNo_);
  return dataSet;
}

std::int32_t TDataRow::GetRecNo() { return RecNo_; }

// Uses Owner() rather than Current(), so asking for the count leaves the cursor where it is.
std::int32_t TDataRow::GetFieldCount() { return Owner().GetFieldCount(); }

InterfacePtr<IField> TDataRow::GetField(std::int32_t index) { return Current().GetField(index); }
InterfacePtr<IField> TDataRow::FieldByName(const std::string& fieldName) {
  return Current().FieldByName(fieldName);
}
std::int32_t TDataRow::GetFieldIndex(const std::string& fieldName) {
  return Current().GetFieldIndex(fieldName);
}
Variant TDataRow::GetFieldValue(const std::string& fieldName) {
  return Current().GetFieldValue(fieldName);
}
void TDataRow::SetFieldValue(const std::string& fieldName, const Variant& v) {
  Current().SetFieldValue(fieldName, v);
}
bool TDataRow::GetAsBoolean(const std::string& fieldName) {
  return Current().GetAsBoolean(fieldName);
}
void TDataRow::SetAsBoolean(const std::string& fieldName, bool value) {
  Current().SetAsBoolean(fieldName, value);
}
std::int32_t TDataRow::GetAsInteger(const std::string& fieldName) {
  return Current().GetAsInteger(fieldName);
}
void TDataRow::SetAsInteger(const std::string& fieldName, std::int32_t value) {
  Current().SetAsInteger(fieldName, value);
}
std::string TDataRow::GetAsString(const std::string& fieldName) {
  return Current().GetAsString(fieldName);
}
void TDataRow::SetAsString(const std::string& fieldName, const std::string& value) {
  Current().SetAsString(fieldName, value);
}
Currency TDataRow::GetAsCurrency(const std::string& fieldName) {
  return Current().GetAsCurrency(fieldName);
}
void TDataRow::SetAsCurrency(const std::string& fieldName, Currency value) {
  Current().SetAsCurrency(fieldName, value);
}
double TDataRow::GetAsFloat(const std::string& fieldName) {
  return Current().GetAsFloat(fieldName);
}
void TDataRow::SetAsFloat(const std::string& fieldName, double value) {
  Current().SetAsFloat(fieldName, value);
}
TDateTime TDataRow::GetAsDateTime(const std::string& fieldName) {
  return Current().GetAsDateTime(fieldName);
}
void TDataRow::SetAsDateTime(const std::string& fieldName, TDateTime value) {
  Current().SetAsDateTime(fieldName, value);
}
std::unique_ptr<TStream> TDataRow::GetAsStream(const std::string& fieldName) {
  return Current().GetAsStream(fieldName);
}
void TDataRow::SetAsStream(const std::string& fieldName, TStream* stream) {
  Current().SetAsStream(fieldName, stream);
}
std::string TDataRow::GetText(const std::string& fieldName) { return Current().GetText(fieldName); }
void TDataRow::SetText(const std::string& fieldName, const std::string& value) {
  Current().SetText(fieldName, value);
}

// The data:: qualifier is needed: inside the class the plain name finds this one-argument member
// and hides the free function.
void TDataRow::FillObject(TObject* object) { data::FillObject(*this, object); }

}  // namespace tamsora::data
