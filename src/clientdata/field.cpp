#include "clientdata/field.h"

#include <string>

#include "clientdata/client_data_set.h"
#include "clientdata/field_conversion.h"
#include "clientdata/string_width.h"
#include "runtime/code_page.h"
#include "runtime/format_settings.h"
#include "runtime/text_conversion.h"
#include "tamsora/class_builder.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

// Puts the field classes below in one registration unit, so its name is spelled once.
#define TAMSORA_REGISTER_FIELD(Class) \
  TAMSORA_REGISTER_CLASS(Class, "Tamsora_DataPersistence_ClientDataSet")
TAMSORA_REGISTER_FIELD(TField)
TAMSORA_REGISTER_FIELD(TStringField)
TAMSORA_REGISTER_FIELD(TWideStringField)
TAMSORA_REGISTER_FIELD(TGuidField)
TAMSORA_REGISTER_FIELD(TNumericField)
TAMSORA_REGISTER_FIELD(TIntegerField)
TAMSORA_REGISTER_FIELD(TSmallintField)
TAMSORA_REGISTER_FIELD(TWordField)
TAMSORA_REGISTER_FIELD(TAutoIncField)
TAMSORA_REGISTER_FIELD(TLargeintField)
TAMSORA_REGISTER_FIELD(TFloatField)
TAMSORA_REGISTER_FIELD(TCurrencyField)
TAMSORA_REGISTER_FIELD(TBCDField)
TAMSORA_REGISTER_FIELD(TFMTBCDField)
TAMSORA_REGISTER_FIELD(TBooleanField)
TAMSORA_REGISTER_FIELD(TDateTimeField)
TAMSORA_REGISTER_FIELD(TDateField)
TAMSORA_REGISTER_FIELD(TTimeField)
TAMSORA_REGISTER_FIELD(TSQLTimeStampField)
TAMSORA_REGISTER_FIELD(TBinaryField)
TAMSORA_REGISTER_FIELD(TBytesField)
TAMSORA_REGISTER_FIELD(TVarBytesField)
TAMSORA_REGISTER_FIELD(TObjectField)
TAMSORA_REGISTER_FIELD(TADTField)
TAMSORA_REGISTER_FIELD(TArrayField)
TAMSORA_REGISTER_FIELD(TDataSetField)
TAMSORA_REGISTER_FIELD(TReferenceField)
TAMSORA_REGISTER_FIELD(TVariantField)
TAMSORA_REGISTER_FIELD(TInterfaceField)
TAMSORA_REGISTER_FIELD(TIDispatchField)

TField::TField(TClientDataSet& dataSet, std::size_t index) : DataSet_(&dataSet), Index_(index) {}

// The definition is looked up in the store on each call, so it requires an open dataset.
const TFieldDef& TField::Def() const { return DataSet_->Store().Defs()[Index_]; }

// Works from the column definition alone, whatever the current value is. For Size 20 it gives 21
// for a string, (20 + 1) * 2 = 42 for a wide string and 22 for variable bytes.
std::int32_t TField::DataSize() const {
  const TFieldDef& def = Def();
  switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return def.Size + 1;
    case TFieldType::ftWideString:
      return (def.Size + 1) * 2;
    case TFieldType::ftGuid:
      return 39;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return 8;
    case TFieldType::ftTimeStamp:
      return 16;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      return 34;
    case TFieldType::ftBytes:
      return def.Size;
    case TFieldType::ftVarBytes:
      return def.Size + 2;
    default:
      return 0;  // blobs, nested and object kinds keep their data outside the record
  }
}

// The record is tested first because the store may be asked only about an existing one. With no
// current record a field therefore reads as NULL.
bool TField::IsNull() const {
  const std::uint8_t* record = DataSet_->ReadRecord();
  return record == nullptr || DataSet_->Store().IsNull(record, Index_);
}

// Hands on the view the store returns without copying it, so use it before the record is changed
// or the dataset is closed.
std::string_view TField::RawBytes() const {
  const std::uint8_t* record = DataSet_->ReadRecord();
  return record == nullptr ? std::string_view() : DataSet_->Store().GetBytes(record, Index_);
}

void TField::SetRawBytes(std::string_view bytes) {
  if (ReadOnly()) throw XQException("Field '" + FieldName() + "' cannot be modified");
  StoreBytes(bytes);
}

void TField::StoreBytes(std::string_view bytes) {
  TRecordStore& store = DataSet_->Store();
  const std::size_t fitting = FittingLength(Def(), store.Kind(Index_), bytes);
  if (fitting < bytes.size()) {
    if (DataSet_->StringOverflow() == TStringOverflow::Refuse) {
      throw XQException("Field '" + FieldName() + "' holds at most " + std::to_string(Size()) +
                        " characters");
    }
    bytes = bytes.substr(0, fitting);
  }
  store.SetBytes(DataSet_->WriteRecord(), Index_, bytes);
  DataSet_->RecordWritten();
}

namespace {

// Writes stored (converted for field) into record; a variable kind's bytes are copied.
void WriteStored(TRecordStore& store, std::uint8_t* record, std::size_t field,
                 const TStoredValue& stored) {
  if (stored.Null) {
    store.SetNull(record, field);
  } else if (store.Kind(field) == TStorageKind::Double) {
    store.SetDouble(record, field, stored.Real);
  } else if (IsInline(store.Kind(field))) {
    store.SetInteger(record, field, stored.Integer);
  } else {
    store.SetBytes(record, field, stored.Bytes);
  }
}

}  // namespace

void StoreValue(TRecordStore& store, std::uint8_t* record, std::size_t field,
                const Variant& value) {
  WriteStored(store, record, field, ToStoredValue(store.Defs()[field], store.Kind(field), value));
}

Variant TField::GetAsVariant() const {
  return StoredToVariant(DataSet_->Store(), DataSet_->ReadRecord(), Index_);
}

void TField::SetAsVariant(const Variant& value) {
  if (ReadOnly()) throw XQException("Field '" + FieldName() + "' cannot be modified");
  TRecordStore& store = DataSet_->Store();
  // The conversion runs before the record is touched, so a failure keeps the old value.
  const TStoredValue stored = ToStoredValue(Def(), store.Kind(Index_), value);
  if (!stored.Null && !IsInline(store.Kind(Index_))) {
    StoreBytes(stored.Bytes);  // held to the field's width
    return;
  }
  WriteStored(store, DataSet_->WriteRecord(), Index_, stored);
  DataSet_->RecordWritten();
}

// The typed getters test for NULL first and return false, zero or a default value, so a Null
// Variant is not passed to a conversion. A caller that must tell NULL from a real zero has to ask
// IsNull.
bool TField::GetAsBoolean() const { return IsNull() ? false : GetAsVariant().AsBoolean(); }
// The typed setters wrap the value and leave the read-only test, range handling and column
// conversion to SetAsVariant.
void TField::SetAsBoolean(bool value) { SetAsVariant(Variant(value)); }
std::int32_t TField::GetAsInteger() const { return IsNull() ? 0 : GetAsVariant().AsInteger(); }
void TField::SetAsInteger(std::int32_t value) { SetAsVariant(Variant(value)); }
std::int64_t TField::GetAsLargeInt() const { return IsNull() ? 0 : GetAsVariant().AsInt64(); }
void TField::SetAsLargeInt(std::int64_t value) { SetAsVariant(Variant(value)); }
Currency TField::GetAsCurrency() const {
  return IsNull() ? Currency() : GetAsVariant().AsCurrency();
}
void TField::SetAsCurrency(Currency value) { SetAsVariant(Variant(value)); }
double TField::GetAsFloat() const { return IsNull() ? 0.0 : GetAsVariant().AsDouble(); }
void TField::SetAsFloat(double value) { SetAsVariant(Variant(value)); }
TDateTime TField::GetAsDateTime() const {
  return IsNull() ? TDateTime() : GetAsVariant().AsDateTime();
}
void TField::SetAsDateTime(TDateTime value) { SetAsVariant(Variant(value)); }

std::string TField::GetAsString() const {
  if (IsNull()) return {};
  switch (DataSet_->Store().Kind(Index_)) {
    case TStorageKind::Text:
    case TStorageKind::Bytes:
      return std::string(RawBytes());
    case TStorageKind::Wide:
      return runtime::Utf16ToAnsi(WideFromBytes(RawBytes()));
    case TStorageKind::Nested:
      return "(DataSet)";
    default:
      break;
  }
  if (DataType() == TFieldType::ftDate) {
    return runtime::FormatDateTime(runtime::FormatSettings().ShortDateFormat, GetAsDateTime());
  }
  if (DataType() == TFieldType::ftTime) {
    return runtime::FormatDateTime(runtime::FormatSettings().LongTimeFormat, GetAsDateTime());
  }
  return GetAsVariant().AsString();
}

// Text and byte columns take the string unchanged through SetRawBytes. For the other kinds
// SetAsVariant converts it, so an integer column parses the text and a wide column receives
// UTF-16.
void TField::SetAsString(const std::string& value) {
  switch (DataSet_->Store().Kind(Index_)) {
    case TStorageKind::Text:
    case TStorageKind::Bytes:
      SetRawBytes(value);
      return;
    default:
      SetAsVariant(Variant(value));
  }
}

// Goes through SetAsVariant, so a read-only field throws here too. A required field can be
// cleared, and in an open edit Post is what then rejects the NULL.
void TField::Clear() { SetAsVariant(Variant::Null()); }

}  // namespace tamsora::clientdata
