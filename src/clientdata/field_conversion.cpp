#include "clientdata/field_conversion.h"

#include <cstring>
#include <optional>

#include "clientdata/value_codec.h"
#include "runtime/format_settings.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

namespace {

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

double DoubleFor(const TFieldDef& def, const Variant& value) {
  if (IsDateTimeType(def.DataType)) {
    double days = value.AsDateTime().Days;
    // Date fields hold whole days, time fields the time of day only.
    if (def.DataType == TFieldType::ftDate)
      days = FromTimeStamp({ToTimeStamp(TDateTime(days)).Date, 0}).Days;
    if (def.DataType == TFieldType::ftTime) {
      days = static_cast<double>(ToTimeStamp(TDateTime(days)).Time) / kMillisecondsPerDay;
    }
    return days;
  }
  if (def.DataType == TFieldType::ftCurrency) return value.AsCurrency().ToDouble();
  return value.AsDouble();
}

std::string DecimalFor(const TFieldDef& def, const Variant& value) {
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
  std::optional<std::string> normalized = NormalizeDecimal(text, def.Decimals);
  if (!normalized) throw EConvertError("'" + text + "' is not a valid BCD value");
  return std::move(*normalized);
}

}  // namespace

std::u16string WideFromBytes(std::string_view bytes) {
  std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  return text;
}

std::string_view BytesOfWide(std::u16string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

TStoredValue ToStoredValue(const TFieldDef& def, TStorageKind kind, const Variant& value) {
  TStoredValue stored;
  if (value.IsEmpty() || value.IsNull()) return stored;
  switch (kind) {
    case TStorageKind::Int16:
      stored.Integer = value.AsType(TVarType::Smallint).AsInteger();
      break;
    case TStorageKind::UInt16:
      stored.Integer = value.AsType(TVarType::Word).AsInteger();
      break;
    case TStorageKind::Int32:
      stored.Integer = value.AsInteger();
      break;
    case TStorageKind::Int64:
      stored.Integer = value.AsInt64();
      break;
    case TStorageKind::Boolean:
      stored.Integer = value.AsBoolean() ? 1 : 0;
      break;
    case TStorageKind::Double:
      stored.Real = DoubleFor(def, value);
      break;
    case TStorageKind::Text:
      stored.Bytes = value.AsString();
      break;
    case TStorageKind::Wide:
      stored.Bytes = std::string(BytesOfWide(value.AsWideString()));
      break;
    case TStorageKind::Decimal:
      stored.Bytes = DecimalFor(def, value);
      break;
    case TStorageKind::Bytes:
      if (value.VarType() == TVarType::ByteArray) {
        const std::vector<std::uint8_t>& bytes = value.AsBytes();
        stored.Bytes.assign(bytes.begin(), bytes.end());
      } else {
        stored.Bytes = value.AsString();
      }
      break;
    case TStorageKind::Nested:
      throw EConvertError("Field '" + def.Name + "' holds a nested dataset and takes no value");
  }
  stored.Null = false;
  return stored;
}

Variant StoredToVariant(const TRecordStore& store, const std::uint8_t* record, std::size_t field) {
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
      return Variant(WideFromBytes(store.GetBytes(record, field)));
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

}  // namespace tamsora::clientdata
