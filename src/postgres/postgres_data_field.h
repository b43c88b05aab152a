// TPostgresDataField: one column of a server result set, serving the value of that column in
// the data set's current record through IField. The field keeps no value of its own: every
// operation locates the cell of the current record and converts it by the column's storage
// (TPostgresStorage), with the conversion rules of the module's result sets: numbers to and
// from their decimal and general float texts, Booleans as -1 / 0 in text, blobs of exactly 4
// or 8 bytes read as the little-endian integer or double they hold. Besides, a cell may be
// NULL (GetIsNull True): it reads as Null, 0, False, "", 0.0 or an empty stream, and any write
// replaces it. Text that holds a date or time in the server's ISO form ("2024-05-06",
// "2024-05-06 07:08:09.5+02", "07:08:09") reads through GetAsDateTime as that date and time of
// day (a zone offset is not applied). Used by one thread at a time, together with its data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/interfaced_object.h"
#include "postgres/postgres_data_types.h"
#include "tamsora/data_set.h"

namespace tamsora::postgres {

class TPostgresDataSet;
struct TPostgresCell;

class TPostgresDataField : public common::TXQImplements<common::TXQInterfacedObject, IField> {
  TAMSORA_CLASS(TPostgresDataField, common::TXQInterfacedObject)

  TPostgresDataField(const TPostgresDataField&) = delete;
  TPostgresDataField& operator=(const TPostgresDataField&) = delete;

  TPostgresStorage Storage() const { return Mapping_.Storage; }
  const TPostgresColumnMapping& Mapping() const { return Mapping_; }
  const std::string& FieldName() const { return FieldName_; }
  // Called by the data set's destructor: from then on every value operation throws XQException.
  void DetachDataSet() noexcept { DataSet_ = nullptr; }

  // IField. The value operations throw EListError when the data set has no current record,
  // and XQException once the data set is gone.
  std::string GetFieldName() override;
  std::int32_t GetFieldNo() override;
  bool GetReservedFlag() override;
  bool GetReadOnly() override;
  bool GetRequired() override;
  bool GetIsNull() override;
  std::int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  // Null for a NULL cell and for a blob; an integer fitting 32 bits as Integer, else Int64.
  Variant GetValue() override;
  // Null or Empty make the cell NULL; otherwise converts first (EVariantTypeCastError when it
  // cannot), so a failed write keeps the old value.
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
  // Created with common::NewObject<TPostgresDataField>(dataSet, ...). dataSet is not
  // referenced: the data set holds the field and detaches it when it is destroyed.
  TPostgresDataField(TPostgresDataSet* dataSet, std::string fieldName, std::int32_t index,
                     const TPostgresColumnMapping& mapping);

 private:
  // The data set; throws XQException once it is gone.
  TPostgresDataSet& Owner() const;
  // The current record's value, for reading / for writing.
  TPostgresCell Cell() const;
  TPostgresCell& WritableCell();
  // Stores a number by the column's storage: integer() for an integer column, real for a
  // float column, the bytes of binary for a blob and text() for a text column.
  template <class Integer, class Binary, class Text>
  void StoreNumber(const Integer& integer, double real, Binary binary, const Text& text);

  TPostgresDataSet* DataSet_;
  std::string FieldName_;
  std::int32_t Index_;
  TPostgresColumnMapping Mapping_;
};

}  // namespace tamsora::postgres
