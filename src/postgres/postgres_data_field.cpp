/*
 * Converts between the typed accessors of a field and the cell that its column has in the current
 * record. A getter takes a copy through Cell, answers NULL with its type's empty value and then
 * chooses the conversion by Mapping_.Storage. A setter gets a reference through WritableCell and
 * fills the member that fits the storage, the typed number setters by way of StoreNumber. Both
 * ways pass through Owner, which refuses access once the data set is detached.
 */
#include "postgres/postgres_data_field.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "data/field_number.h"
#include "postgres/postgres_data_set.h"
#include "postgres/server_text.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::postgres {

TAMSORA_REGISTER_CLASS(TPostgresDataField, "Tamsora_DataPersistence_PostgresDataSet")

namespace {

// StoreNumber copies a number's bytes into a blob just as they lie in memory, so another byte
// order would change the stored form.
static_assert(std::endian::native == std::endian::little, "blobs hold little-endian numbers");

using data::CurrencyFromInteger;
using data::LoadBytes;
using data::Low32;
using data::TruncToInt64;

// A text as a float: the server's own form first, then the regional form.
double TextToFloat(std::string_view text) {
  // Text that neither parser accepts gives 0.
  double value = 0;
  if (ParseServerFloat(text, value)) return value;
  return runtime::StrToFloatDef(text, 0.0);
}

// Tries the server's form first, then the regional one; text that fits neither gives a default
// TDateTime.
TDateTime TextToDateTime(std::string_view text) {
  TDateTime value;
  if (ParseServerDateTime(text, value)) return value;
  return runtime::StrToDateTimeDef(text, TDateTime());
}

}  // namespace

TPostgresDataField::TPostgresDataField(TPostgresDataSet* dataSet, std::string fieldName,
                                       std::int32_t index, const TPostgresColumnMapping& mapping)
    : DataSet_(dataSet), FieldName_(std::move(fieldName)), Index_(index), Mapping_(mapping) {}

// Name, index, type and size come from the field's own members and don't pass through here, so
// they stay readable after the data set is gone.
TPostgresDataSet& TPostgresDataField::Owner() const {
  if (DataSet_ == nullptr) {
    throw XQException("Field \"" + FieldName_ + "\" is used after its data set was destroyed");
  }
  return *DataSet_;
}

TPostgresCell TPostgresDataField::Cell() const { return Owner().ReadCell(Index_); }

TPostgresCell& TPostgresDataField::WritableCell() { return Owner().WritableCell(Index_); }

// integer and text are callables so that only the one the storage needs is run, which spares
// formatting a text for a number column. real and binary are computed by the caller in every case.
// The type of Binary fixes the blob's length: 1 byte for a Boolean, 4 for an integer, 8 for a
// Currency, float or date. The getters recognise a binary value by that length alone.
template <class Integer, class Binary, class Text>
void TPostgresDataField::StoreNumber(const Integer& integer, double real, Binary binary,
                                     const Text& text) {
  TPostgresCell& cell = WritableCell();
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      cell.Integer = integer();
      cell.Null = false;
      break;
    case TPostgresStorage::Float:
      cell.Float = real;
      cell.Null = false;
      break;
    case TPostgresStorage::Blob:
      // DataSet_ needs no test here, because WritableCell above has thrown if it is null.
      DataSet_->StoreBytes(cell,
                           std::string_view(reinterpret_cast<const char*>(&binary), sizeof binary));
      break;
    case TPostgresStorage::Text:
      DataSet_->StoreBytes(cell, text());
      break;
  }
}

std::string TPostgresDataField::GetFieldName() { return FieldName_; }
std::int32_t TPostgresDataField::GetFieldNo() { return Index_; }
bool TPostgresDataField::GetReservedFlag() { return false; }
bool TPostgresDataField::GetReadOnly() { return false; }
bool TPostgresDataField::GetRequired() { return false; }
bool TPostgresDataField::GetIsNull() { return Cell().Null; }
std::int32_t TPostgresDataField::GetDataSize() { return Mapping_.DataSize; }
TFieldType TPostgresDataField::GetDataType() { return Mapping_.FieldType; }

Variant TPostgresDataField::GetValue() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return Variant::Null();
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      // A value that survives the cut to 32 bits is returned as the narrower type: 5 does, while
      // 2147483648 would become -2147483648 and so stays 64-bit.
      if (cell.Integer == static_cast<std::int64_t>(Low32(cell.Integer))) {
        return Variant(Low32(cell.Integer));
      }
      return Variant(cell.Integer);
    case TPostgresStorage::Float:
      return Variant(cell.Float);
    case TPostgresStorage::Blob:
      // Even a blob that holds bytes reads as Null here; its content is reached through
      // GetAsString or GetAsStream.
      return Variant::Null();
    case TPostgresStorage::Text:
      break;
  }
  return Variant(std::string(TPostgresDataSet::BytesOf(cell)));
}

void TPostgresDataField::SetValue(const Variant& value) {
  TPostgresCell& cell = WritableCell();
  // The value getters test Null before they look at the stored value, so setting the flag is what
  // makes the cell read as NULL.
  if (value.IsNull() || value.IsEmpty()) {
    cell.Null = true;
    cell.Integer = 0;
    cell.Size = 0;
    return;
  }
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      // The conversion comes before Null is cleared, so if it throws, a NULL cell stays NULL.
      cell.Integer = value.AsInt64();
      cell.Null = false;
      break;
    case TPostgresStorage::Float:
      cell.Float = value.AsDouble();
      cell.Null = false;
      break;
    case TPostgresStorage::Blob:
    case TPostgresStorage::Text:
      DataSet_->StoreBytes(cell, value.AsString());
      break;
  }
}

bool TPostgresDataField::GetAsBoolean() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return false;
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      return cell.Integer != 0;
    case TPostgresStorage::Float:
      return cell.Float != 0.0;
    case TPostgresStorage::Blob: {
      const std::string_view bytes = TPostgresDataSet::BytesOf(cell);
      if (bytes.empty()) return false;
      // One byte is taken as a binary flag, the form SetAsBoolean writes, and not as text: the
      // character "0" is a nonzero byte and reads as true.
      if (bytes.size() == 1) return bytes[0] != '\0';
      return runtime::StrToBoolDef(bytes, false);
    }
    case TPostgresStorage::Text:
      break;
  }
  return runtime::StrToBoolDef(TPostgresDataSet::BytesOf(cell), false);
}

void TPostgresDataField::SetAsBoolean(bool value) {
  // True is 1 in number and blob columns but "-1" in text.
  StoreNumber([&] { return std::int64_t{value ? 1 : 0}; }, value ? 1.0 : 0.0,
              static_cast<std::uint8_t>(value ? 1 : 0),
              [&] { return std::string_view(value ? "-1" : "0"); });
}

std::int32_t TPostgresDataField::GetAsInteger() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return 0;
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      // Higher bits are dropped without an error: 4294967297 reads as 1.
      return Low32(cell.Integer);
    case TPostgresStorage::Float:
      return Low32(TruncToInt64(cell.Float));
    case TPostgresStorage::Blob: {
      const std::string_view bytes = TPostgresDataSet::BytesOf(cell);
      if (bytes.empty()) return 0;
      // Four bytes are always read as a binary integer, even if they look like digits: the bytes
      // of "1234" give 875770417. Blobs of other lengths are parsed as text.
      if (bytes.size() == 4) return LoadBytes<std::int32_t>(bytes);
      return runtime::StrToIntDef(bytes, 0);
    }
    case TPostgresStorage::Text:
      break;
  }
  return runtime::StrToIntDef(TPostgresDataSet::BytesOf(cell), 0);
}

void TPostgresDataField::SetAsInteger(std::int32_t value) {
  // The third argument stays a 32-bit integer, so a blob gets the four bytes that GetAsInteger
  // reads back.
  StoreNumber([&] { return std::int64_t{value}; }, value, value,
              [&] { return runtime::IntToStr(value); });
}

std::string TPostgresDataField::GetAsString() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return {};
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      return runtime::IntToStr(cell.Integer);
    case TPostgresStorage::Float:
      return runtime::FloatToStr(cell.Float);
    case TPostgresStorage::Blob:
    case TPostgresStorage::Text:
      break;
  }
  // Blob and text bytes are returned as they are, with no attempt to read a binary number.
  return std::string(TPostgresDataSet::BytesOf(cell));
}

void TPostgresDataField::SetAsString(const std::string& value) {
  TPostgresCell& cell = WritableCell();
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      // Text that is no number stores 0 and clears NULL; only SetValue can make a cell NULL.
      cell.Integer = runtime::StrToInt64Def(value, 0);
      cell.Null = false;
      break;
    case TPostgresStorage::Float:
      cell.Float = runtime::StrToFloatDef(value, 0.0);
      cell.Null = false;
      break;
    case TPostgresStorage::Blob:
    case TPostgresStorage::Text:
      // An unchanged value is not stored again. Null is tested first, since a NULL cell could
      // otherwise compare equal to "" and stay NULL.
      if (cell.Null || TPostgresDataSet::BytesOf(cell) != value) DataSet_->StoreBytes(cell, value);
      break;
  }
}

Currency TPostgresDataField::GetAsCurrency() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return Currency();
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      return CurrencyFromInteger(cell.Integer);
    case TPostgresStorage::Float:
      return runtime::CurrencyFromDouble(cell.Float);
    case TPostgresStorage::Blob: {
      const std::string_view bytes = TPostgresDataSet::BytesOf(cell);
      if (bytes.empty()) return Currency();
      // Eight bytes are the scaled integer that SetAsCurrency writes, in units of 1/10000: 125000
      // reads as 12.5.
      if (bytes.size() == 8) return Currency::FromScaled(LoadBytes<std::int64_t>(bytes));
      return runtime::CurrencyFromDouble(TextToFloat(bytes));
    }
    case TPostgresStorage::Text:
      break;
  }
  return runtime::CurrencyFromDouble(TextToFloat(TPostgresDataSet::BytesOf(cell)));
}

void TPostgresDataField::SetAsCurrency(Currency value) {
  // The integer form drops the fraction toward zero: Scaled 19999, which is 1.9999, gives 1, and
  // -19999 gives -1. A blob keeps the scaled value and loses nothing.
  StoreNumber([&] { return value.Scaled / 10000; }, value.ToDouble(), value.Scaled,
              [&] { return runtime::FloatToStr(value.ToDouble()); });
}

double TPostgresDataField::GetAsFloat() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return 0.0;
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      return static_cast<double>(cell.Integer);
    case TPostgresStorage::Float:
      return cell.Float;
    case TPostgresStorage::Blob: {
      const std::string_view bytes = TPostgresDataSet::BytesOf(cell);
      if (bytes.empty()) return 0.0;
      // Eight bytes count as a double here but as a scaled integer in GetAsCurrency. The length
      // can't tell them apart, so a blob must be read as the type it was written with.
      if (bytes.size() == 8) return LoadBytes<double>(bytes);
      return TextToFloat(bytes);
    }
    case TPostgresStorage::Text:
      break;
  }
  return TextToFloat(TPostgresDataSet::BytesOf(cell));
}

void TPostgresDataField::SetAsFloat(double value) {
  // value is passed twice, once for a float column and once for the eight bytes of a blob.
  StoreNumber([&] { return TruncToInt64(value); }, value, value,
              [&] { return runtime::FloatToStr(value); });
}

TDateTime TPostgresDataField::GetAsDateTime() {
  const TPostgresCell cell = Cell();
  if (cell.Null) return TDateTime();
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      // A number counts days, so an integer column can only give a date without a time of day.
      return TDateTime(static_cast<double>(cell.Integer));
    case TPostgresStorage::Float:
      return TDateTime(cell.Float);
    case TPostgresStorage::Blob: {
      const std::string_view bytes = TPostgresDataSet::BytesOf(cell);
      if (bytes.empty()) return TDateTime();
      if (bytes.size() == 8) return TDateTime(LoadBytes<double>(bytes));
      return TextToDateTime(bytes);
    }
    case TPostgresStorage::Text:
      break;
  }
  return TextToDateTime(TPostgresDataSet::BytesOf(cell));
}

void TPostgresDataField::SetAsDateTime(TDateTime value) {
  // An integer column keeps the whole days and loses the time of day: 45000.75 is stored as 45000.
  // A text column gets the regional form, which TextToDateTime tries second when reading.
  StoreNumber([&] { return TruncToInt64(value.Days); }, value.Days, value.Days,
              [&] { return runtime::DateTimeToStr(value); });
}

std::unique_ptr<TStream> TPostgresDataField::GetAsStream() {
  const TPostgresCell cell = Cell();
  auto stream = std::make_unique<TMemoryStream>();
  // A NULL cell and an empty text both give an empty stream; GetIsNull tells them apart.
  if (cell.Null) return stream;
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer: {
      // The stream gets four bytes, the low 32 bits, which is the length SetAsStream takes as a
      // binary integer.
      const std::int32_t value = Low32(cell.Integer);
      stream->Write(&value, sizeof value);
      break;
    }
    case TPostgresStorage::Float: {
      const double value = cell.Float;
      stream->Write(&value, sizeof value);
      break;
    }
    case TPostgresStorage::Blob:
    case TPostgresStorage::Text: {
      const std::string_view bytes = TPostgresDataSet::BytesOf(cell);
      stream->Write(bytes.data(), bytes.size());
      break;
    }
  }
  return stream;
}

void TPostgresDataField::SetAsStream(TStream* stream) {
  TPostgresCell& cell = WritableCell();
  // A null stream counts as empty content, so it stores 0 in a number column and no bytes in a
  // blob or text column. content must live until the end of the method, because bytes only points
  // into it.
  const std::vector<std::uint8_t> content =
      stream == nullptr ? std::vector<std::uint8_t>() : stream->ReadAll();
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  switch (Mapping_.Storage) {
    case TPostgresStorage::Integer:
      // The length decides the reading: fewer than 4 bytes give 0, exactly 4 are a binary integer,
      // and more are parsed as text. So "12" stores 0 and "12345" stores 12345.
      if (bytes.size() < 4) {
        cell.Integer = 0;
      } else if (bytes.size() == 4) {
        cell.Integer = LoadBytes<std::int32_t>(bytes);
      } else {
        cell.Integer = runtime::StrToInt64Def(bytes, 0);
      }
      cell.Null = false;
      break;
    case TPostgresStorage::Float:
      // The same rule with the size of a double: "2.5" is shorter than 8 bytes and stores 0, while
      // a longer text is parsed in the regional form.
      if (bytes.size() < 8) {
        cell.Float = 0.0;
      } else if (bytes.size() == 8) {
        cell.Float = LoadBytes<double>(bytes);
      } else {
        cell.Float = runtime::StrToFloatDef(bytes, 0.0);
      }
      cell.Null = false;
      break;
    case TPostgresStorage::Blob:
    case TPostgresStorage::Text:
      DataSet_->StoreBytes(cell, bytes);
      break;
  }
}

// The display text has no format of its own, so GetText and SetText follow the NULL and conversion
// rules of the string accessors.
std::string TPostgresDataField::GetText() { return GetAsString(); }
void TPostgresDataField::SetText(const std::string& value) { SetAsString(value); }

}  // namespace tamsora::postgres
