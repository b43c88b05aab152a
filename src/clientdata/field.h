// The field classes of the client dataset: TField, which reads and writes one field of the
// dataset's active record (the edit buffer while editing or appending, else the current record),
// and one class per platform field kind, so that callers can tell them apart by class. Values
// convert by the runtime's Variant rules; a value that does not convert throws that conversion's
// error and leaves the field as it was. A NULL reads as Null, "", 0, False or 0.0.
// A field lives as long as its dataset's current field list (a packet load replaces it); it is
// used by one thread at a time, together with its dataset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "clientdata/field_def.h"
#include "tamsora/object.h"
#include "tamsora/types.h"
#include "tamsora/variant.h"

namespace tamsora::clientdata {

class TClientDataSet;
class TRecordStore;

// Stores value into field of record as TField::SetAsVariant converts it (a read-only field
// too); throws the conversion's error and leaves the record as it was then.
void StoreValue(TRecordStore& store, std::uint8_t* record, std::size_t field, const Variant& value);

class TField : public TObject {
  TAMSORA_CLASS(TField, TObject)

  TField(TClientDataSet& dataSet, std::size_t index);

  const TFieldDef& Def() const;
  const std::string& FieldName() const { return Def().Name; }
  std::int32_t FieldNo() const { return static_cast<std::int32_t>(Index_) + 1; }  // 1-based
  std::int32_t Index() const { return static_cast<std::int32_t>(Index_); }        // 0-based
  TFieldType DataType() const { return Def().DataType; }
  std::int32_t Size() const { return Def().Size; }
  bool ReadOnly() const { return Def().ReadOnly; }
  bool Required() const { return Def().Required; }
  bool Visible() const { return !Def().Hidden; }
  // The bytes a record buffer of the platform gives the value (e.g. Size + 1 for strings).
  std::int32_t DataSize() const;
  bool IsNull() const;

  Variant GetAsVariant() const;
  // Empty and Null make the field NULL. Throws XQException "Field '<name>' cannot be modified"
  // for a read-only field, and the conversion's error for a value that does not convert.
  void SetAsVariant(const Variant& value);
  bool GetAsBoolean() const;
  void SetAsBoolean(bool value);
  std::int32_t GetAsInteger() const;
  void SetAsInteger(std::int32_t value);
  std::int64_t GetAsLargeInt() const;
  void SetAsLargeInt(std::int64_t value);
  std::string GetAsString() const;
  void SetAsString(const std::string& value);
  Currency GetAsCurrency() const;
  void SetAsCurrency(Currency value);
  double GetAsFloat() const;
  void SetAsFloat(double value);
  TDateTime GetAsDateTime() const;
  void SetAsDateTime(TDateTime value);
  void Clear();

 protected:
  // The raw bytes of a variable value (empty when NULL), and their replacement.
  std::string_view RawBytes() const;
  void SetRawBytes(std::string_view bytes);
  // Writes a variable value, fitted to the field's width by the dataset's overflow setting.
  void StoreBytes(std::string_view bytes);
  TClientDataSet& DataSet() const { return *DataSet_; }

 private:
  TClientDataSet* DataSet_;
  std::size_t Index_;
};

// Classes by kind. They add no state; their identity tells callers what kind of field it is.
#define TAMSORA_CLIENT_FIELD(Class, Parent) \
  class Class : public Parent {             \
    TAMSORA_CLASS(Class, Parent)            \
    using Parent::Parent;                   \
  };
TAMSORA_CLIENT_FIELD(TStringField, TField)
TAMSORA_CLIENT_FIELD(TWideStringField, TStringField)
TAMSORA_CLIENT_FIELD(TGuidField, TStringField)
TAMSORA_CLIENT_FIELD(TNumericField, TField)
TAMSORA_CLIENT_FIELD(TIntegerField, TNumericField)
TAMSORA_CLIENT_FIELD(TSmallintField, TIntegerField)
TAMSORA_CLIENT_FIELD(TWordField, TIntegerField)
TAMSORA_CLIENT_FIELD(TAutoIncField, TIntegerField)
TAMSORA_CLIENT_FIELD(TLargeintField, TNumericField)
TAMSORA_CLIENT_FIELD(TFloatField, TNumericField)
TAMSORA_CLIENT_FIELD(TCurrencyField, TFloatField)
TAMSORA_CLIENT_FIELD(TBCDField, TNumericField)
TAMSORA_CLIENT_FIELD(TFMTBCDField, TNumericField)
TAMSORA_CLIENT_FIELD(TBooleanField, TField)
TAMSORA_CLIENT_FIELD(TDateTimeField, TField)
TAMSORA_CLIENT_FIELD(TDateField, TDateTimeField)
TAMSORA_CLIENT_FIELD(TTimeField, TDateTimeField)
TAMSORA_CLIENT_FIELD(TSQLTimeStampField, TField)
TAMSORA_CLIENT_FIELD(TBinaryField, TField)
TAMSORA_CLIENT_FIELD(TBytesField, TBinaryField)
TAMSORA_CLIENT_FIELD(TVarBytesField, TBytesField)
TAMSORA_CLIENT_FIELD(TObjectField, TField)
TAMSORA_CLIENT_FIELD(TADTField, TObjectField)
TAMSORA_CLIENT_FIELD(TArrayField, TObjectField)
TAMSORA_CLIENT_FIELD(TDataSetField, TObjectField)
TAMSORA_CLIENT_FIELD(TReferenceField, TDataSetField)
TAMSORA_CLIENT_FIELD(TVariantField, TField)
TAMSORA_CLIENT_FIELD(TInterfaceField, TField)
TAMSORA_CLIENT_FIELD(TIDispatchField, TInterfaceField)

}  // namespace tamsora::clientdata
