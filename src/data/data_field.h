// TDataField: one column of a provider's result set (TResultDataSet), serving the value of
// that column in the data set's current record through IField. The field keeps no value of its
// own: every operation locates the value in the data set's table and converts it by the
// column's storage, with the conversions every result set shares: numbers to and from their
// decimal and general float texts, Booleans as -1 / 0 in text (a number is True whenever it is
// not zero), blobs of exactly 1, 4 or 8 bytes read as the Boolean, little-endian integer or
// double they hold; where the providers differ, the data set's TValueRules decide. Used by one
// thread at a time, together with its data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/interfaced_object.h"
#include "data/result_table.h"
#include "data/value_rules.h"
#include "data/value_storage.h"
#include "tamsora/data_set.h"

namespace tamsora::data {

class TResultDataSet;

class TDataField : public common::TXQImplements<common::TXQInterfacedObject, IField> {
  TAMSORA_CLASS(TDataField, common::TXQInterfacedObject)

  TDataField(const TDataField&) = delete;
  TDataField& operator=(const TDataField&) = delete;

  [[nodiscard]] TStorage Storage() const noexcept { return Storage_; }
  [[nodiscard]] std::int32_t Index() const noexcept { return Index_; }
  [[nodiscard]] const std::string& FieldName() const noexcept { return FieldName_; }
  // Called by the data set's destructor: from then on every value operation throws XQException.
  void DetachDataSet() noexcept { DataSet_ = nullptr; }

  // IField. The value operations throw EListError when the data set has no current record, and
  // XQException once the data set is gone. GetIsNull is True while the current record's value
  // is an SQL NULL; every write but SetValue of Null (under NullReadsEmpty) ends that.
  // SetAsString stores a text that differs from the value only in letter case.
  std::string GetFieldName() override;
  std::int32_t GetFieldNo() override;
  bool GetReservedFlag() override;
  bool GetReadOnly() override;
  bool GetRequired() override;
  bool GetIsNull() override;
  std::int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  // Null for a blob and for the absent text; an integer fitting 32 bits as Integer, else Int64.
  Variant GetValue() override;
  // Converts first (EVariantTypeCastError when it cannot), so a failed write keeps the old value.
  void SetValue(const Variant& value) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
  // The low 32 bits of a 64-bit integer.
  std::int32_t GetAsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  std::string GetAsString() override;
  void SetAsString(const std::string& value) override;
  Currency GetAsCurrency() override;
  void SetAsCurrency(Currency value) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  TDateTime GetAsDateTime() override;
  void SetAsDateTime(TDateTime value) override;
  std::unique_ptr<TStream> GetAsStream() override;
  void SetAsStream(TStream* stream) override;
  std::string GetText() override;
  void SetText(const std::string& value) override;

 protected:
  // Made by the data set for its column index (TResultDataSet::AddColumn). dataSet is not
  // referenced: the data set holds the field and detaches it when it is destroyed.
  TDataField(TResultDataSet* dataSet, std::string_view fieldName, std::int32_t index,
             TFieldType dataType, TStorage storage, std::int32_t dataSize);

 private:
  // The current record's value and its row; EListError without one, XQException once the
  // data set is gone.
  struct TCell {
    TValue& Value;
    std::size_t Row;
    const TResultTable::TLocation& Location;
  };
  TCell Cell();
  TResultDataSet& DataSet() const {
    if (DataSet_ == nullptr) RaiseDataSetGone();
    return *DataSet_;
  }
  [[noreturn]] void RaiseDataSetGone() const;
  // True when cell is an SQL NULL that reads as the reader's empty value.
  bool ReadsEmpty(const TCell& cell) const;
  // The bytes of cell, a text or blob value; valid until it is written again.
  std::string_view BytesOf(const TCell& cell) const;
  // Writing: each ends the NULL state of cell.
  void StoreInteger(const TCell& cell, std::int64_t value);
  void StoreFloat(const TCell& cell, double value);
  void StoreBytes(const TCell& cell, std::string_view bytes);
  void KeepValue(const TCell& cell);
  // Stores a number by the column's storage: integer() for an integer column, real for a float
  // column, the bytes of binary for a blob and text() for a text column. integer and text run
  // only for their own storage, so a conversion that throws fails only there.
  template <class Integer, class Binary, class Text>
  void StoreNumber(const Integer& integer, double real, Binary binary, const Text& text);

  TResultDataSet* DataSet_;
  const TValueRules* Rules_;
  std::string FieldName_;
  std::int32_t Index_;
  TFieldType DataType_;
  TStorage Storage_;
  std::int32_t DataSize_;
};

}  // namespace tamsora::data
