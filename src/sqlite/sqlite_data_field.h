// TDataField: one column of a SQLite result set, serving the value of that column in the data
// set's current record through IField. The field keeps no value of its own: every operation
// locates the cell of the current record and converts it by the column's storage code. Used by
// one thread at a time, together with its data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/interfaced_object.h"
#include "common/object_block.h"
#include "tamsora/data_set.h"

namespace tamsora::sqlite {

class TSQLiteDataSet;
class TCellStore;
struct TCell;

// Storage: the data set places the fields of its reserved columns in one block (NewInterfaceAt
// with a slot of it); NewObject<TDataField> gives a field storage of its own.
class TDataField : public common::TXQImplements<common::TXQInterfacedObject, IField>,
                   public common::TBlockPlaced {
  TAMSORA_CLASS(TDataField, common::TXQInterfacedObject)

  TDataField(const TDataField&) = delete;
  TDataField& operator=(const TDataField&) = delete;

  std::int32_t StorageCode() const { return StorageCode_; }
  std::int32_t Index() const { return Index_; }
  const std::string& FieldName() const { return FieldName_; }
  // Called by the data set's destructor: from then on every value operation throws XQException.
  void DetachDataSet() noexcept { DataSet_ = nullptr; }

  // IField. The value operations throw EListError when the data set has no current record (or
  // the cell lies outside its cells), and XQException once the data set is gone. A number reads
  // as True whenever it is not zero (256 included), and SetAsString stores a text that differs
  // from the cell's only in letter case. GetIsNull is True while the current record's value is
  // the SQL NULL it arrived as (it still reads as 0, 0.0, '' or an empty stream); any write
  // ends that, and it is False without a current record or data set.
  std::string GetFieldName() override;
  std::int32_t GetFieldNo() override;
  bool GetReservedFlag() override;
  bool GetReadOnly() override;
  bool GetRequired() override;
  bool GetIsNull() override;
  std::int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  Variant GetValue() override;
  // Converts first (EVariantTypeCastError when it cannot), so a failed write keeps the old value.
  void SetValue(const Variant& value) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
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
  // Created with common::NewObject<TDataField>(dataSet, ...).
  // dataSet is not referenced: the data set holds the field and detaches it when it is destroyed.
  // storageCode is 1 (integer), 2 (float), 3 (text) or 4 (blob); any other code acts as text.
  TDataField(TSQLiteDataSet* dataSet, TFieldType dataType, std::int32_t storageCode,
             std::string_view fieldName, std::int32_t index, std::int32_t dataSize);

 private:
  // The data set; XQException once it is gone.
  TSQLiteDataSet& DataSet() const {
    if (DataSet_ == nullptr) RaiseDataSetGone();
    return *DataSet_;
  }
  [[noreturn]] void RaiseDataSetGone() const;
  // The current record's cell, and the store that owns it.
  TCell Cell();
  TCellStore& Store();

  TSQLiteDataSet* DataSet_;
  TFieldType DataType_;
  std::int32_t StorageCode_;
  std::string FieldName_;
  std::int32_t Index_;
  std::int32_t DataSize_;
};

}  // namespace tamsora::sqlite
