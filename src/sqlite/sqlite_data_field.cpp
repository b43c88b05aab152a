/*
 * Converts the cell of one column to and from the types that callers ask for. StorageCode_ steers
 * every conversion: it tells which member of the cell's union is valid, so getters and setters
 * switch on it before they touch the value. Typed numeric setters share StoreNumber, while the
 * variant, string and stream setters do their own switch. Integers and floats are overwritten
 * inside the cell, but texts and blobs go through the store, which manages their blocks. In a
 * blob, a number is recognised by its byte length alone; other lengths are parsed as text, with a
 * default instead of an error.
 */
#include "sqlite/sqlite_data_field.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "data/field_number.h"
#include "runtime/text_conversion.h"
#include "sqlite/sqlite_cell.h"
#include "sqlite/sqlite_cell_store.h"
#include "sqlite/sqlite_data_set.h"
#include "tamsora/exceptions.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TDataField, "Tamsora_DataPersistence_SQLiteDataSet")

namespace {

// StoreBlobValue copies a number's memory as it is, so on a big-endian machine the same value
// would give other blob bytes.
static_assert(std::endian::native == std::endian::little,
              "cells and blobs hold little-endian numbers");

// Reads the union without a check: the caller must have matched the storage code first. The same
// holds for the other cell readers here.
std::int64_t IntegerOf(const TCell& cell) { return cell.Value.Integer; }
double FloatOf(const TCell& cell) { return cell.Value.Float; }

// Numbers live in the cell; integer and float cells never own a block.
void StoreInteger(const TCell& cell, std::int64_t value) {
  cell.Value.Integer = value;
  // Sets the whole flags byte, which ends the null state. On a text or blob cell this would also
  // wipe the Owned bit, and the store would no longer know of a block to free.
  cell.Flags = TCellFlags::None;
}
void StoreFloat(const TCell& cell, double value) {
  cell.Value.Float = value;
  cell.Flags = TCellFlags::None;
}

// The text of a text cell; an absent cell is the empty text.
std::string_view TextOf(const TCell& cell) { return TextBytes(cell.Value.Text); }

std::string_view BytesOf(const TCell& cell) { return BlobBytes(cell.Value.Blob); }

// A write that leaves the value as it is still ends its null state.
void ClearNull(const TCell& cell) { cell.Flags = WithoutFlag(cell.Flags, TCellFlags::Null); }

using data::CurrencyFromInteger;
using data::LoadBytes;
using data::Low32;
using data::TruncToInt64;

// Replaces the text of cell (an empty text leaves no cell).
void StoreText(TCellStore& store, const TCell& cell, std::string_view text) {
  // After an empty text the cell is nil, so GetValue returns Null while GetAsString returns an
  // empty string.
  store.ReplaceText(cell, text);
}

void StoreBlobBytes(TCellStore& store, const TCell& cell, const void* data, std::size_t size) {
  store.ReplaceBlob(cell, data, size);
}

// The type of T decides the blob's length, and the getters depend on that length: a boolean stores
// 1 byte, an integer 4, and a currency, float or date 8. Passing a wider or narrower type changes
// how the value reads back.
template <class T>
void StoreBlobValue(TCellStore& store, const TCell& cell, T value) {
  StoreBlobBytes(store, cell, &value, sizeof value);
}

// Stores a number in cell by the column's storage code: an integer column takes integer(), a
// float column real, a blob the bytes of binary and a text column text(). integer and text run
// only for their own storage, so a conversion that throws fails only there.
template <class Integer, class Binary, class Text>
void StoreNumber(std::int32_t storageCode, TCellStore& store, const TCell& cell,
                 const Integer& integer, double real, Binary binary, const Text& text) {
  switch (storageCode) {
    case kStorageInteger:
      StoreInteger(cell, integer());
      break;
    case kStorageFloat:
      StoreFloat(cell, real);
      break;
    case kStorageBlob:
      StoreBlobValue(store, cell, binary);
      break;
    // Text is the default branch, here and in the accessors, so an unknown storage code must come
    // with cells that hold text records.
    default:
      StoreText(store, cell, text());
      break;
  }
}

}  // namespace

TDataField::TDataField(TSQLiteDataSet* dataSet, TFieldType dataType, std::int32_t storageCode,
                       std::string_view fieldName, std::int32_t index, std::int32_t dataSize)
    : DataSet_(dataSet),
      DataType_(dataType),
      StorageCode_(storageCode),
      FieldName_(fieldName),
      Index_(index),
      DataSize_(dataSize) {}

void TDataField::RaiseDataSetGone() const {
  throw XQException("Field \"" + FieldName_ + "\" is used after its data set was destroyed");
}

// The result refers to the cell of the record that is current now. Fetch it again in each
// operation; one kept across a move of the data set would still refer to the earlier record's
// cell.
TCell TDataField::Cell() { return DataSet().CellAt(Index_); }

TCellStore& TDataField::Store() { return DataSet().Cells(); }

std::string TDataField::GetFieldName() { return FieldName_; }
std::int32_t TDataField::GetFieldNo() { return Index_; }
bool TDataField::GetReservedFlag() { return false; }
bool TDataField::GetReadOnly() { return false; }
bool TDataField::GetRequired() { return false; }
bool TDataField::GetIsNull() {
  if (DataSet_ == nullptr) return false;
  // Asks for an optional cell instead of calling Cell(), which throws when there is no current
  // record.
  const std::optional<TCell> cell = DataSet_->CurrentCell(Index_);
  return cell.has_value() && HasFlag(cell->Flags, TCellFlags::Null);
}
std::int32_t TDataField::GetDataSize() { return DataSize_; }
TFieldType TDataField::GetDataType() { return DataType_; }

Variant TDataField::GetValue() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger: {
      const std::int64_t value = IntegerOf(cell);
      // Picks the narrower variant when the low 32 bits give the same number: 5 becomes a 32-bit
      // variant, while 4294967301 has the low half 5, differs, and stays 64-bit.
      if (value == static_cast<std::int64_t>(Low32(value))) return Variant(Low32(value));
      return Variant(value);
    }
    case kStorageFloat:
      return Variant(FloatOf(cell));
    case kStorageBlob:
      // A blob gives Null whatever it holds; its bytes are reached through GetAsString or
      // GetAsStream.
      return Variant::Null();
    default:
      // Only nil gives Null here. A value that arrived as an SQL NULL points to the empty record
      // and gives an empty string, so GetIsNull is the way to tell it.
      if (cell.Value.Text == nullptr) return Variant::Null();
      return Variant(std::string(TextOf(cell)));
  }
}

void TDataField::SetValue(const Variant& value) {
  const TCell slot = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      StoreInteger(slot, value.AsInt64());
      break;
    case kStorageFloat:
      StoreFloat(slot, value.AsDouble());
      break;
    case kStorageBlob: {
      const std::string text = value.AsString();
      StoreBlobBytes(Store(), slot, text.data(), text.size());
      break;
    }
    default:
      StoreText(Store(), slot, value.AsString());
      break;
  }
}

bool TDataField::GetAsBoolean() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      return IntegerOf(cell) != 0;
    case kStorageFloat:
      return FloatOf(cell) != 0.0;
    case kStorageBlob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return false;
      // One byte is taken as a raw number, the form SetAsBoolean writes.
      if (bytes.size() == 1) return bytes[0] != '\0';
      return runtime::StrToBoolDef(bytes, false);
    }
    default:
      return runtime::StrToBoolDef(TextOf(cell), false);
  }
}

void TDataField::SetAsBoolean(bool value) {
  // True is 1 in integer, float and blob columns, but the text "-1" in a text column.
  StoreNumber(
      StorageCode_, Store(), Cell(), [&] { return std::int64_t{value ? 1 : 0}; }, value ? 1.0 : 0.0,
      static_cast<std::uint8_t>(value ? 1 : 0),
      [&] { return std::string_view(value ? "-1" : "0"); });
}

std::int32_t TDataField::GetAsInteger() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      // Keeps the low half only, without a range check: 4294967301 reads as 5.
      return Low32(IntegerOf(cell));
    case kStorageFloat:
      return Low32(TruncToInt64(FloatOf(cell)));
    case kStorageBlob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return 0;
      // Exactly four bytes are always a raw number, even if they are digits: the blob "1234" reads
      // as 875770417 (hex 34333231), whereas "12345" is parsed and reads as 12345.
      if (bytes.size() == 4) return LoadBytes<std::int32_t>(bytes);
      return runtime::StrToIntDef(bytes, 0);
    }
    default:
      return runtime::StrToIntDef(TextOf(cell), 0);
  }
}

void TDataField::SetAsInteger(std::int32_t value) {
  StoreNumber(
      StorageCode_, Store(), Cell(), [&] { return std::int64_t{value}; }, value, value,
      [&] { return runtime::IntToStr(value); });
}

std::string TDataField::GetAsString() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      return runtime::IntToStr(IntegerOf(cell));
    case kStorageFloat:
      return runtime::FloatToStr(FloatOf(cell));
    case kStorageBlob:
      return std::string(BytesOf(cell));
    default:
      return std::string(TextOf(cell));
  }
}

void TDataField::SetAsString(const std::string& value) {
  const TCell slot = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      // Text that is no number stores 0 and raises nothing, unlike SetValue, whose conversion can
      // throw.
      StoreInteger(slot, runtime::StrToInt64Def(value, 0));
      break;
    case kStorageFloat:
      StoreFloat(slot, runtime::StrToFloatDef(value, 0.0));
      break;
    case kStorageBlob:
      // Any change of the bytes is stored, a change of letter case included.
      if (BytesOf(slot) != value) {
        StoreBlobBytes(Store(), slot, value.data(), value.size());
      } else {
        ClearNull(slot);
      }
      break;
    default:
      // The second test catches an empty value written over the empty record, as left by an SQL
      // NULL. The texts are equal, yet the cell must still become nil, so that GetValue turns from
      // an empty string to Null. A cell that is nil already only loses its null flag.
      if (TextOf(slot) != value || (value.empty() && slot.Value.Text != nullptr)) {
        StoreText(Store(), slot, value);
      } else {
        ClearNull(slot);
      }
      break;
  }
}

Currency TDataField::GetAsCurrency() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      return CurrencyFromInteger(IntegerOf(cell));
    case kStorageFloat:
      return runtime::CurrencyFromDouble(FloatOf(cell));
    case kStorageBlob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return Currency();
      // Eight bytes are the amount times 10000 as an integer, matching SetAsCurrency.
      if (bytes.size() == 8) return Currency::FromScaled(LoadBytes<std::int64_t>(bytes));
      return runtime::CurrencyFromDouble(runtime::StrToFloatDef(bytes, 0.0));
    }
    default:
      return runtime::CurrencyFromDouble(runtime::StrToFloatDef(TextOf(cell), 0.0));
  }
}

void TDataField::SetAsCurrency(Currency value) {
  // For 12.3456, Scaled is 123456: an integer column gets 12, a float column 12.3456, and a blob
  // the eight bytes of 123456. The division cuts toward zero, so -1.9999 is stored as -1.
  StoreNumber(
      StorageCode_, Store(), Cell(), [&] { return value.Scaled / 10000; }, value.ToDouble(),
      value.Scaled, [&] { return runtime::FloatToStr(value.ToDouble()); });
}

double TDataField::GetAsFloat() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      // Beyond 2^53 a double cannot hold every integer, so large values may come back rounded.
      return static_cast<double>(IntegerOf(cell));
    case kStorageFloat:
      return FloatOf(cell);
    case kStorageBlob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return 0.0;
      // Eight bytes are read as a double here but as a scaled integer in GetAsCurrency. Nothing in
      // the blob tells the two apart, so read it with the type that wrote it.
      if (bytes.size() == 8) return LoadBytes<double>(bytes);
      return runtime::StrToFloatDef(bytes, 0.0);
    }
    default:
      return runtime::StrToFloatDef(TextOf(cell), 0.0);
  }
}

void TDataField::SetAsFloat(double value) {
  StoreNumber(
      StorageCode_, Store(), Cell(), [&] { return TruncToInt64(value); }, value, value,
      [&] { return runtime::FloatToStr(value); });
}

TDateTime TDataField::GetAsDateTime() {
  const TCell cell = Cell();
  switch (StorageCode_) {
    case kStorageInteger:
      // The integer counts whole days, in the same unit as the Days that SetAsDateTime stores.
      return TDateTime(static_cast<double>(IntegerOf(cell)));
    case kStorageFloat:
      return TDateTime(FloatOf(cell));
    case kStorageBlob: {
      const std::string_view bytes = BytesOf(cell);
      if (bytes.empty()) return TDateTime();
      if (bytes.size() == 8) return TDateTime(LoadBytes<double>(bytes));
      return runtime::StrToDateTimeDef(bytes, TDateTime());
    }
    default:
      return runtime::StrToDateTimeDef(TextOf(cell), TDateTime());
  }
}

void TDataField::SetAsDateTime(TDateTime value) {
  // An integer column keeps the day and loses the time: 45000.75 is stored as 45000. Float and
  // blob columns keep the fraction.
  StoreNumber(
      StorageCode_, Store(), Cell(), [&] { return TruncToInt64(value.Days); }, value.Days,
      value.Days, [&] { return runtime::DateTimeToStr(value); });
}

std::unique_ptr<TStream> TDataField::GetAsStream() {
  const TCell cell = Cell();
  auto stream = std::make_unique<TMemoryStream>();
  switch (StorageCode_) {
    case kStorageInteger: {
      // Writes four bytes, the length that SetAsStream reads back as a raw integer; the upper half
      // of a larger value is lost.
      const std::int32_t value = Low32(IntegerOf(cell));
      stream->Write(&value, sizeof value);
      break;
    }
    case kStorageFloat: {
      const double value = FloatOf(cell);
      stream->Write(&value, sizeof value);
      break;
    }
    case kStorageBlob: {
      const std::string_view bytes = BytesOf(cell);
      stream->Write(bytes.data(), bytes.size());
      break;
    }
    default: {
      const std::string_view text = TextOf(cell);
      stream->Write(text.data(), text.size());
      break;
    }
  }
  return stream;
}

void TDataField::SetAsStream(TStream* stream) {
  const TCell slot = Cell();
  // The whole stream is read before the cell changes, so a failing read keeps the old value. A
  // null stream counts as empty: it stores 0 in a number column and nil in a text or blob column.
  const std::vector<std::uint8_t> content =
      stream == nullptr ? std::vector<std::uint8_t>() : stream->ReadAll();
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  switch (StorageCode_) {
    case kStorageInteger:
      // The length selects the form: under four bytes stores 0, four are a raw signed integer, and
      // more are parsed as text. Thus the text "123" stores 0, but "12345" stores 12345.
      if (bytes.size() < 4) {
        StoreInteger(slot, 0);
      } else if (bytes.size() == 4) {
        StoreInteger(slot, LoadBytes<std::int32_t>(bytes));
      } else {
        StoreInteger(slot, runtime::StrToInt64Def(bytes, 0));
      }
      break;
    case kStorageFloat:
      // Same scheme with the eight bytes of a double as the dividing length, so a text of up to
      // eight characters is not parsed as a number.
      if (bytes.size() < 8) {
        StoreFloat(slot, 0.0);
      } else if (bytes.size() == 8) {
        StoreFloat(slot, LoadBytes<double>(bytes));
      } else {
        StoreFloat(slot, runtime::StrToFloatDef(bytes, 0.0));
      }
      break;
    case kStorageBlob:
      StoreBlobBytes(Store(), slot, bytes.data(), bytes.size());
      break;
    default:
      StoreText(Store(), slot, bytes);
      break;
  }
}

std::string TDataField::GetText() { return GetAsString(); }
void TDataField::SetText(const std::string& value) { SetAsString(value); }

}  // namespace tamsora::sqlite
