#include "clientdata/field.h"

#include <cstring>

#include "clientdata/client_data_set.h"
#include "clientdata/value_codec.h"
#include "runtime/code_page.h"
#include "runtime/format_settings.h"
#include "runtime/text_conversion.h"
#include "tamsora/class_builder.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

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

namespace {

std::string_view AsView(const std::u16string& text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

std::u16string WideOf(std::string_view bytes) {
  std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  return text;
}

// A decimal text as Currency when it fits exactly, else as a Double.
Variant DecimalVariant(std::string_view text) {
  const std::optional<std::string> scaled = NormalizeDecimal(text, 4);
  if (scaled) {
    std::string digits = *scaled;
    digits.erase(digits.find('.'), 1);
    const std::optional<std::int64_t> value = ParsePacketInteger(digits);
    if (value && NormalizeDecimal(text, 4) == NormalizeDecimal(text, 30)) {
      return Variant(Currency::FromScaled(*value));
    }
  }
  return Variant(ParsePacketFloat(text).value_or(0.0));
}

}  // namespace

TField::TField(TClientDataSet& dataSet, std::size_t index) : DataSet_(&dataSet), Index_(index) {}

const TFieldDef& TField::Def() const { return DataSet_->Store().Defs()[Index_]; }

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

bool TField::IsNull() const {
  const std::uint8_t* record = DataSet_->ReadRecord();
  return record == nullptr || DataSet_->Store().IsNull(record, Index_);
}

std::string_view TField::RawBytes() const {
  const std::uint8_t* record = DataSet_->ReadRecord();
  return record == nullptr ? std::string_view() : DataSet_->Store().GetBytes(record, Index_);
}

void TField::SetRawBytes(std::string_view bytes) {
  if (ReadOnly()) throw XQException("Field '" + FieldName() + "' cannot be modified");
  DataSet_->Store().SetBytes(DataSet_->WriteRecord(), Index_, bytes);
}

Variant ValueOf(const TRecordStore& store, const std::uint8_t* record, std::size_t field) {
  if (record == nullptr || store.IsNull(record, field)) return Variant::Null();
  switch (store.Kind(field)) {
    case TStorageKind::Int16:
      return Variant(static_cast<std::int16_t>(store.GetInteger(record, field)));
    case TStorageKind::UInt16:
    case TStorageKind::Int32:
      return Variant(static_cast<std::int32_t>(store.GetInteger(record, field)));
    case TStorageKind::Int64:
      return Variant(store.GetInteger(record, field));
    case TStorageKind::Boolean:
      return Variant(store.GetInteger(record, field) != 0);
    case TStorageKind::Double:
      if (IsDateTimeType(store.Defs()[field].DataType)) {
        return Variant(TDateTime(store.GetDouble(record, field)));
      }
      return Variant(store.GetDouble(record, field));
    case TStorageKind::Text:
      return Variant(std::string(store.GetBytes(record, field)));
    case TStorageKind::Wide:
      return Variant(WideOf(store.GetBytes(record, field)));
    case TStorageKind::Decimal:
      return DecimalVariant(store.GetBytes(record, field));
    case TStorageKind::Nested:
      return Variant::Null();
    case TStorageKind::Bytes: {
      const std::string_view bytes = store.GetBytes(record, field);
      return Variant::ByteArray(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  return Variant::Null();
}

Variant TField::GetAsVariant() const {
  return ValueOf(DataSet_->Store(), DataSet_->ReadRecord(), Index_);
}

// Stores value into field of the record target() gives (called once the value converted).
template <class TTarget>
void StoreValueInto(TRecordStore& store, std::size_t field, const Variant& value,
                    TTarget&& target) {
  const TFieldDef& def = store.Defs()[field];
  if (value.IsEmpty() || value.IsNull()) {
    store.SetNull(target(), field);
    return;
  }
  // Every conversion runs before the record is touched, so a failure keeps the old value.
  switch (store.Kind(field)) {
    case TStorageKind::Int16: {
      const std::int64_t converted = value.AsType(TVarType::Smallint).AsInteger();
      store.SetInteger(target(), field, converted);
      break;
    }
    case TStorageKind::UInt16: {
      const std::int64_t converted = value.AsType(TVarType::Word).AsInteger();
      store.SetInteger(target(), field, converted);
      break;
    }
    case TStorageKind::Int32: {
      const std::int64_t converted = value.AsInteger();
      store.SetInteger(target(), field, converted);
      break;
    }
    case TStorageKind::Int64: {
      const std::int64_t converted = value.AsInt64();
      store.SetInteger(target(), field, converted);
      break;
    }
    case TStorageKind::Boolean: {
      const bool converted = value.AsBoolean();
      store.SetInteger(target(), field, converted ? 1 : 0);
      break;
    }
    case TStorageKind::Double: {
      double converted = 0;
      if (IsDateTimeType(def.DataType)) {
        converted = value.AsDateTime().Days;
        // Date fields hold whole days, time fields the time of day only.
        if (def.DataType == TFieldType::ftDate)
          converted = FromTimeStamp({ToTimeStamp(TDateTime(converted)).Date, 0}).Days;
        if (def.DataType == TFieldType::ftTime) {
          converted =
              static_cast<double>(ToTimeStamp(TDateTime(converted)).Time) / kMillisecondsPerDay;
        }
      } else if (def.DataType == TFieldType::ftCurrency) {
        converted = value.AsCurrency().ToDouble();
      } else {
        converted = value.AsDouble();
      }
      store.SetDouble(target(), field, converted);
      break;
    }
    case TStorageKind::Text: {
      const std::string converted = value.AsString();
      store.SetBytes(target(), field, converted);
      break;
    }
    case TStorageKind::Wide: {
      const std::u16string converted = value.AsWideString();
      store.SetBytes(target(), field, AsView(converted));
      break;
    }
    case TStorageKind::Decimal: {
      std::string text;
      if (value.VarType() == TVarType::Currency) {
        text = runtime::CurrencyToStr(value.AsCurrency());
      } else if (value.VarType() == TVarType::String || value.VarType() == TVarType::OleStr) {
        text = value.AsString();
        // The module's decimal separator may differ from the packet form's ".".
        for (char& c : text) {
          if (c == runtime::FormatSettings().DecimalSeparator) c = '.';
        }
      } else {
        text = FormatPacketFloat(value.AsDouble()).value_or("");
      }
      const std::optional<std::string> normalized = NormalizeDecimal(text, def.Decimals);
      if (!normalized) throw EConvertError("'" + text + "' is not a valid BCD value");
      store.SetBytes(target(), field, *normalized);
      break;
    }
    case TStorageKind::Bytes: {
      if (value.VarType() == TVarType::ByteArray) {
        const std::vector<std::uint8_t>& bytes = value.AsBytes();
        store.SetBytes(target(), field,
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      } else {
        const std::string converted = value.AsString();
        store.SetBytes(target(), field, converted);
      }
      break;
    }
    case TStorageKind::Nested:
      throw EConvertError("Field '" + def.Name + "' holds a nested dataset and takes no value");
  }
}

void StoreValue(TRecordStore& store, std::uint8_t* record, std::size_t field,
                const Variant& value) {
  StoreValueInto(store, field, value, [record] { return record; });
}

void TField::SetAsVariant(const Variant& value) {
  if (ReadOnly()) throw XQException("Field '" + FieldName() + "' cannot be modified");
  StoreValueInto(DataSet_->Store(), Index_, value, [this] { return DataSet_->WriteRecord(); });
}

bool TField::GetAsBoolean() const { return IsNull() ? false : GetAsVariant().AsBoolean(); }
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
      return runtime::Utf16ToAnsi(WideOf(RawBytes()));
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

void TField::Clear() { SetAsVariant(Variant::Null()); }

}  // namespace tamsora::clientdata
