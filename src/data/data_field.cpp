/*
 * Converts between the cell under the data set's cursor and the type a caller asks for. A read or
 * write gets its cell from Cell(), which also proves that the data set still exists, and then
 * branches on the column's storage. Readers handle NULL before converting; writers put the value
 * into the table and then clear the NULL mark. The numeric setters share StoreNumber and hand it
 * one form of the value for each storage.
 */
#include "data/data_field.h"

#include <bit>
#include <string_view>
#include <vector>

#include "data/field_number.h"
#include "data/result_data_set.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {

TAMSORA_REGISTER_CLASS(TDataField, "Tamsora_DataPersistence_DataSet")

namespace {

// StoreNumber copies a number's bytes into a blob as they lie in memory, so the host's byte order
// becomes the blob's.
static_assert(std::endian::native == std::endian::little, "blobs hold little-endian numbers");

}  // namespace

TDataField::TDataField(TResultDataSet* dataSet, std::string_view fieldName, std::int32_t index,
                       TFieldType dataType, TStorage storage, std::int32_t dataSize)
    : DataSet_(dataSet),
      Rules_(&dataSet->Rules()),
      FieldName_(fieldName),
      Index_(index),
      DataType_(dataType),
      Storage_(storage),
      DataSize_(dataSize) {}

void TDataField::RaiseDataSetGone() const {
  throw XQException("Field \"" + FieldName_ + "\" is used after its data set was destroyed");
}

// Going through DataSet() makes a detached field throw here. Helpers that use DataSet_ unchecked,
// such as ReadsEmpty and StoreBytes, therefore need a cell obtained first. Value is a reference,
// so assigning to it changes the record itself.
[[gnu::always_inline]] inline TDataField::TCell TDataField::Cell() {
  const TResultDataSet::TCurrentValue current = DataSet().CurrentValue(Index_);
  return {current.Value, current.Row, current.Location};
}

// With NullReadsEmpty off, a NULL is not caught here and the reader converts whatever the cell
// holds.
[[gnu::always_inline]] inline bool TDataField::ReadsEmpty(const TCell& cell) const {
  return Rules_->NullReadsEmpty &&
         DataSet_->Table().IsNull(static_cast<std::size_t>(Index_), cell.Row);
}

void TDataField::KeepValue(const TCell& cell) {
  DataSet_->Table().ClearNull(static_cast<std::size_t>(Index_), cell.Row);
}

void TDataField::StoreInteger(const TCell& cell, std::int64_t value) {
  cell.Value.Integer = value;
  KeepValue(cell);
}

void TDataField::StoreFloat(const TCell& cell, double value) {
  cell.Value.Float = value;
  KeepValue(cell);
}

[[gnu::always_inline]] inline std::string_view TDataField::BytesOf(const TCell& cell) const {
  return DataSet_->Table().Bytes(static_cast<std::size_t>(Index_), cell.Location);
}

void TDataField::StoreBytes(const TCell& cell, std::string_view bytes) {
  // Only a text column can turn empty bytes into the absent text, passed on as a null pointer.
  // Other empty values get a non-null pointer even if the view's own data() is null, because
  // GetValue tells absent from empty by the pointer alone.
  const bool absent = bytes.empty() && Storage_ == TStorage::Text && Rules_->EmptyTextIsAbsent;
  DataSet_->Table().StoreBytes(static_cast<std::size_t>(Index_), cell.Row,
                               absent                    ? nullptr
                               : bytes.data() != nullptr ? bytes.data()
                                                         : "",
                               bytes.size());
  KeepValue(cell);
}

// The type of binary fixes the blob's length: 1 byte from SetAsBoolean, 4 from SetAsInteger, 8
// from the currency, float and date setters. The getters recognise raw numbers by these lengths,
// so changing an argument's type changes what can be read back.
template <class Integer, class Binary, class Text>
void TDataField::StoreNumber(const Integer& integer, double real, Binary binary, const Text& text) {
  const TCell cell = Cell();
  switch (Storage_) {
    case TStorage::Integer:
      StoreInteger(cell, integer());
      break;
    case TStorage::Float:
      StoreFloat(cell, real);
      break;
    case TStorage::Blob:
      StoreBytes(cell, std::string_view(reinterpret_cast<const char*>(&binary), sizeof binary));
      break;
    case TStorage::Text:
      StoreBytes(cell, text());
      break;
  }
}

std::string TDataField::GetFieldName() { return FieldName_; }
std::int32_t TDataField::GetFieldNo() { return Index_; }
bool TDataField::GetReservedFlag() { return false; }
bool TDataField::GetReadOnly() { return false; }
bool TDataField::GetRequired() { return false; }
bool TDataField::GetIsNull() {
  // Unless the rules demand a record, a missing data set or record answers false instead of
  // throwing. The nil test must come first, as HasCurrentValue is called through that pointer.
  if (!Rules_->IsNullNeedsRecord && (DataSet_ == nullptr || !DataSet_->HasCurrentValue(Index_))) {
    return false;
  }
  const TCell cell = Cell();
  return DataSet_->Table().IsNull(static_cast<std::size_t>(Index_), cell.Row);
}
std::int32_t TDataField::GetDataSize() { return DataSize_; }
TFieldType TDataField::GetDataType() { return DataType_; }

Variant TDataField::GetValue() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return Variant::Null();
  switch (Storage_) {
    case TStorage::Integer: {
      const std::int64_t value = cell.Value.Integer;
      // A value is narrowed only if it survives the round trip: 5 comes back as 5, but 2147483648
      // has the low half -2147483648, which differs, so it stays 64-bit.
      if (value == static_cast<std::int64_t>(Low32(value))) return Variant(Low32(value));
      return Variant(value);
    }
    case TStorage::Float:
      return Variant(cell.Value.Float);
    case TStorage::Blob:
      return Variant::Null();
    case TStorage::Text:
      break;
  }
  // The absent text gives Null even when its cell carries no NULL mark; a kept empty text has a
  // non-null pointer and gives an empty string.
  if (cell.Value.Bytes == nullptr) return Variant::Null();
  return Variant(std::string(BytesOf(cell)));
}

void TDataField::SetValue(const Variant& value) {
  const TCell cell = Cell();
  // Under this rule Null and Empty reset the old value and end with MarkNull instead of KeepValue.
  // With the rule off they go through the conversions below like other values.
  if (Rules_->NullReadsEmpty && (value.IsNull() || value.IsEmpty())) {
    if (Storage_ == TStorage::Text || Storage_ == TStorage::Blob) {
      DataSet_->Table().StoreBytes(static_cast<std::size_t>(Index_), cell.Row, "", 0);
    } else {
      cell.Value.Integer = 0;
    }
    DataSet_->Table().MarkNull(static_cast<std::size_t>(Index_), cell.Row);
    return;
  }
  switch (Storage_) {
    case TStorage::Integer:
      StoreInteger(cell, value.AsInt64());
      break;
    case TStorage::Float:
      StoreFloat(cell, value.AsDouble());
      break;
    case TStorage::Blob:
    case TStorage::Text:
      StoreBytes(cell, value.AsString());
      break;
  }
}

bool TDataField::GetAsBoolean() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return false;
  switch (Storage_) {
    case TStorage::Integer:
      return cell.Value.Integer != 0;
    case TStorage::Float:
      return cell.Value.Float != 0.0;
    case TStorage::Blob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return false;
      // A single byte is a raw Boolean, not text, so a blob holding just the character 0 (byte 48)
      // reads true. Longer blobs are parsed as text.
      if (bytes.size() == 1) return bytes[0] != '\0';
      return runtime::StrToBoolDef(bytes, false);
    }
    case TStorage::Text:
      break;
  }
  return runtime::StrToBoolDef(BytesOf(cell), false);
}

void TDataField::SetAsBoolean(bool value) {
  StoreNumber([&] { return std::int64_t{value ? 1 : 0}; }, value ? 1.0 : 0.0,
              static_cast<std::uint8_t>(value ? 1 : 0),
              [&] { return std::string_view(value ? "-1" : "0"); });
}

std::int32_t TDataField::GetAsInteger() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return 0;
  switch (Storage_) {
    case TStorage::Integer:
      return Low32(cell.Value.Integer);
    case TStorage::Float:
      // Truncates to 64 bits before cutting to 32, so 4294967298.5 becomes 4294967298 and then 2.
      return Low32(TruncToInt64(cell.Value.Float));
    case TStorage::Blob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return 0;
      // Length alone decides: the four characters 1234 are read as the number 875770417, whereas
      // 123 or 12345 is parsed as decimal text.
      if (bytes.size() == 4) return LoadBytes<std::int32_t>(bytes);
      return runtime::StrToIntDef(bytes, 0);
    }
    case TStorage::Text:
      break;
  }
  return runtime::StrToIntDef(BytesOf(cell), 0);
}

void TDataField::SetAsInteger(std::int32_t value) {
  StoreNumber([&] { return std::int64_t{value}; }, value, value,
              [&] { return runtime::IntToStr(value); });
}

std::string TDataField::GetAsString() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return {};
  switch (Storage_) {
    case TStorage::Integer:
      return runtime::IntToStr(cell.Value.Integer);
    case TStorage::Float:
      return runtime::FloatToStr(cell.Value.Float);
    case TStorage::Blob:
    case TStorage::Text:
      break;
  }
  return std::string(BytesOf(cell));
}

void TDataField::SetAsString(const std::string& value) {
  const TCell cell = Cell();
  switch (Storage_) {
    case TStorage::Integer:
      StoreInteger(cell, runtime::StrToInt64Def(value, 0));
      break;
    case TStorage::Float:
      StoreFloat(cell, runtime::StrToFloatDef(value, 0.0));
      break;
    case TStorage::Blob:
    case TStorage::Text: {
      // Any change of the bytes is stored, a change of letter case included; an empty text
      // over a kept one leaves the absent text where the rules say so.
      const bool becomesAbsent = value.empty() && Storage_ == TStorage::Text &&
                                 Rules_->EmptyTextIsAbsent && cell.Value.Bytes != nullptr;
      // Storing equal bytes again would take new arena space, so an unchanged value is left alone.
      // The comparison cannot see the step from kept empty to absent, since both values are empty;
      // becomesAbsent forces that write.
      if (BytesOf(cell) != value || becomesAbsent) {
        StoreBytes(cell, value);
      } else {
        // Equal bytes may still lie under a NULL mark, which this write has to end.
        KeepValue(cell);
      }
      break;
    }
  }
}

Currency TDataField::GetAsCurrency() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return Currency();
  switch (Storage_) {
    case TStorage::Integer:
      return CurrencyFromInteger(cell.Value.Integer);
    case TStorage::Float:
      return runtime::CurrencyFromDouble(cell.Value.Float);
    case TStorage::Blob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return Currency();
      // The eight bytes are the amount times 10000, as SetAsCurrency wrote them: 125000 is 12.5.
      // GetAsFloat takes the same eight bytes as a double; the blob does not record which was
      // meant.
      if (bytes.size() == 8) return Currency::FromScaled(LoadBytes<std::int64_t>(bytes));
      return runtime::CurrencyFromDouble(Rules_->TextToFloat(bytes));
    }
    case TStorage::Text:
      break;
  }
  return runtime::CurrencyFromDouble(Rules_->TextToFloat(BytesOf(cell)));
}

void TDataField::SetAsCurrency(Currency value) {
  // Integer division drops the fraction toward zero: 12.75 is scaled as 127500 and stores 12, and
  // -12.75 stores -12. A blob gets the scaled number whole.
  StoreNumber([&] { return value.Scaled / 10000; }, value.ToDouble(), value.Scaled,
              [&] { return runtime::FloatToStr(value.ToDouble()); });
}

double TDataField::GetAsFloat() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return 0.0;
  switch (Storage_) {
    case TStorage::Integer:
      return static_cast<double>(cell.Value.Integer);
    case TStorage::Float:
      return cell.Value.Float;
    case TStorage::Blob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return 0.0;
      if (bytes.size() == 8) return LoadBytes<double>(bytes);
      return Rules_->TextToFloat(bytes);
    }
    case TStorage::Text:
      break;
  }
  return Rules_->TextToFloat(BytesOf(cell));
}

void TDataField::SetAsFloat(double value) {
  StoreNumber([&] { return TruncToInt64(value); }, value, value,
              [&] { return runtime::FloatToStr(value); });
}

TDateTime TDataField::GetAsDateTime() {
  const TCell cell = Cell();
  if (ReadsEmpty(cell)) return TDateTime();
  switch (Storage_) {
    case TStorage::Integer:
      return TDateTime(static_cast<double>(cell.Value.Integer));
    case TStorage::Float:
      return TDateTime(cell.Value.Float);
    case TStorage::Blob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return TDateTime();
      if (bytes.size() == 8) return TDateTime(LoadBytes<double>(bytes));
      return Rules_->TextToDateTime(bytes);
    }
    case TStorage::Text:
      break;
  }
  return Rules_->TextToDateTime(BytesOf(cell));
}

void TDataField::SetAsDateTime(TDateTime value) {
  // Days carries the time of day as its fraction, so an integer column loses the time: 45000.75
  // stores 45000.
  StoreNumber([&] { return TruncToInt64(value.Days); }, value.Days, value.Days,
              [&] { return runtime::DateTimeToStr(value); });
}

std::unique_ptr<TStream> TDataField::GetAsStream() {
  const TCell cell = Cell();
  auto stream = std::make_unique<TMemoryStream>();
  // A NULL yields an empty stream, not a nil one.
  if (ReadsEmpty(cell)) return stream;
  switch (Storage_) {
    case TStorage::Integer: {
      // Four bytes whatever the integer's size, the length that SetAsStream reads back as a raw
      // integer; 4294967298 is written as 2.
      const std::int32_t value = Low32(cell.Value.Integer);
      stream->Write(&value, sizeof value);
      break;
    }
    case TStorage::Float: {
      const double value = cell.Value.Float;
      stream->Write(&value, sizeof value);
      break;
    }
    case TStorage::Blob:
    case TStorage::Text: {
      const std::string_view bytes = BytesOf(cell);
      stream->Write(bytes.data(), bytes.size());
      break;
    }
  }
  return stream;
}

void TDataField::SetAsStream(TStream* stream) {
  const TCell cell = Cell();
  // content owns the bytes that the view below refers to, so it must outlive the Store calls. A
  // nil stream counts as empty content.
  const std::vector<std::uint8_t> content =
      stream == nullptr ? std::vector<std::uint8_t>() : stream->ReadAll();
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  switch (Storage_) {
    case TStorage::Integer:
      // Length picks the meaning: under four bytes stores 0, exactly four is a raw integer, more
      // is decimal text, or 0 if it does not parse. The characters 12345 store 12345, but 123
      // stores 0.
      if (bytes.size() < 4) {
        StoreInteger(cell, 0);
      } else if (bytes.size() == 4) {
        StoreInteger(cell, LoadBytes<std::int32_t>(bytes));
      } else {
        StoreInteger(cell, runtime::StrToInt64Def(bytes, 0));
      }
      break;
    case TStorage::Float:
      // The same scheme with eight as the raw length: the four characters 3.14 store 0.0, while
      // the nine of 3.1415926 are parsed.
      if (bytes.size() < 8) {
        StoreFloat(cell, 0.0);
      } else if (bytes.size() == 8) {
        StoreFloat(cell, LoadBytes<double>(bytes));
      } else {
        StoreFloat(cell, runtime::StrToFloatDef(bytes, 0.0));
      }
      break;
    case TStorage::Blob:
    case TStorage::Text:
      // Empty content becomes the absent text in a text column where EmptyTextIsAbsent holds.
      StoreBytes(cell, bytes);
      break;
  }
}

std::string TDataField::GetText() { return GetAsString(); }
void TDataField::SetText(const std::string& value) { SetAsString(value); }

}  // namespace tamsora::data
