/*
 * Converts records to and from the rows of a binary packet: a status byte, two flag bits per
 * field, then the values of the fields that are not NULL. DecodeRecord must read the same widths
 * that EncodeRecord writes, which differ from the slot's for Booleans and dates. Nested rows stay
 * in their encoded form inside the parent's field; on reading they are decoded once into a
 * temporary store to check them, which makes DecodeRecord and DecodeRows recursive.
 */
#include "clientdata/row_codec.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "clientdata/value_codec.h"
#include "tamsora/exceptions.h"
#include "tamsora/packet_limits.h"

namespace tamsora::clientdata {

static_assert(std::endian::native == std::endian::little, "packets are little-endian");

void TByteReader::Fail(const std::string& what) const {
  throw XQException("Binary data packet: " + what + " at offset " + std::to_string(Offset()));
}

void TByteReader::FailPastEnd(std::size_t count, const char* what) const {
  Fail(std::string(what) + " of " + std::to_string(count) + " bytes passes the end of the data");
}

namespace {
// The type of value decides how many bytes are written, so callers cast to the packet's width
// first.
template <class T>
void Append(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}
}  // namespace

std::string_view TByteReader::LengthPrefixed(const char* what) {
  const std::uint32_t length = U32(what);
  if (length > kMaxValueBytes) {
    // Steps back over the length just read, so that the error gives the offset of the length
    // itself.
    Position_ -= 4;
    Fail(std::string(what) + " of " + std::to_string(length) + " bytes is over the limit of " +
         std::to_string(kMaxValueBytes));
  }
  return Take(length, what);
}

void AppendU16(std::string& out, std::uint16_t value) { Append(out, value); }
void AppendU32(std::string& out, std::uint32_t value) { Append(out, value); }

void EncodeRecord(const TRecordStore& store, const std::uint8_t* record, std::string& out) {
  const std::size_t fields = store.FieldCount();
  out += static_cast<char>(TRecordStore::Status(record));
  const std::size_t flagStart = out.size();
  // Five fields need (10 + 7) / 8 = 2 bytes. They are reserved as zeros and patched by index
  // later, since out may reallocate as values are appended.
  out.append((fields * 2 + 7) / 8, '\0');
  for (std::size_t f = 0; f < fields; ++f) {
    if (store.IsNull(record, f)) {
      // Field 5 sets bit 2 of the second flag byte. No value follows for it.
      out[flagStart + f / 4] = static_cast<char>(out[flagStart + f / 4] | (1 << (f % 4 * 2)));
      continue;
    }
    const TFieldType type = store.Defs()[f].DataType;
    switch (store.Kind(f)) {
      case TStorageKind::Int16:
      case TStorageKind::UInt16:
        Append(out, static_cast<std::uint16_t>(store.GetInteger(record, f)));
        break;
      case TStorageKind::Int32:
        Append(out, static_cast<std::int32_t>(store.GetInteger(record, f)));
        break;
      case TStorageKind::Int64:
        Append(out, store.GetInteger(record, f));
        break;
      case TStorageKind::Boolean:
        // A Boolean takes two bytes in the packet but one in the slot.
        Append(out, static_cast<std::uint16_t>(store.GetInteger(record, f)));
        break;
      case TStorageKind::Double: {
        const double value = store.GetDouble(record, f);
        if (!IsDateTimeType(type)) {
          Append(out, value);
          break;
        }
        const TTimeStamp stamp = ToTimeStamp(TDateTime(value));
        if (type == TFieldType::ftDate) {
          Append(out, stamp.Date);
        } else if (type == TFieldType::ftTime) {
          Append(out, stamp.Time);
        } else {
          // Date and time travel as one count of milliseconds: date 2 with time 500 becomes two
          // days' worth plus 500.
          Append(out, static_cast<double>(stamp.Date) * kMillisecondsPerDay + stamp.Time);
        }
        break;
      }
      default: {
        const std::string_view bytes = store.GetBytes(record, f);
        Append(out, static_cast<std::uint32_t>(bytes.size()));
        out.append(bytes);
        break;
      }
    }
  }
}

void DecodeRecord(TByteReader& in, TRecordStore& store, int depth) {
  const std::size_t fields = store.FieldCount();
  const std::uint8_t status = in.U8("row status");
  const std::string_view flags = in.Take((fields * 2 + 7) / 8, "null flags");
  // The pointer stays good for the whole loop, because SetBytes moves only the arena and nested
  // rows are appended to another store. If a later read throws, the partly filled record remains
  // in the store.
  std::uint8_t* record = store.AppendRecord();
  TRecordStore::SetStatus(record, status);
  for (std::size_t f = 0; f < fields; ++f) {
    const auto flagByte = static_cast<unsigned>(static_cast<unsigned char>(flags[f / 4]));
    // Only the lower bit of the pair means NULL: 1 and 3 skip the field, 0 and 2 are followed by a
    // value. A skipped field keeps the NULL that AppendRecord gave it.
    if (((flagByte >> (f % 4 * 2)) & 1U) != 0) continue;
    const TFieldDef& def = store.Defs()[f];
    switch (store.Kind(f)) {
      case TStorageKind::Int16:
        store.SetInteger(record, f, in.I16("value"));
        break;
      case TStorageKind::UInt16:
        store.SetInteger(record, f, in.U16("value"));
        break;
      case TStorageKind::Int32:
        store.SetInteger(record, f, in.I32("value"));
        break;
      case TStorageKind::Int64:
        store.SetInteger(record, f, in.I64("value"));
        break;
      case TStorageKind::Boolean:
        store.SetInteger(record, f, in.U16("value") != 0 ? 1 : 0);
        break;
      case TStorageKind::Double: {
        TTimeStamp stamp;
        if (def.DataType == TFieldType::ftDate) {
          stamp = {in.I32("date"), 0};
        } else if (def.DataType == TFieldType::ftTime) {
          stamp = {kSerialOf18991230, in.I32("time")};
        } else {
          const double value = in.F64("value");
          if (!std::isfinite(value)) in.Fail("a value that is not a finite number");
          if (!IsDateTimeType(def.DataType)) {
            store.SetDouble(record, f, value);
            break;
          }
          // In range the value is below 2^53, so whole milliseconds convert exactly.
          const bool inRange = value >= 0 && value <= 3652060.0 * kMillisecondsPerDay;
          // The cast is made only in range, as converting a double that does not fit an integer is
          // undefined.
          const auto total = inRange ? static_cast<std::int64_t>(value) : 0;
          // Converting back exposes a fraction: 1000.5 becomes 1000, which differs, and is
          // refused.
          if (!inRange || static_cast<double>(total) != value) {
            in.Fail("an invalid date-time value in field '" + def.Name + "'");
          }
          stamp = {static_cast<std::int32_t>(total / kMillisecondsPerDay),
                   static_cast<std::int32_t>(total % kMillisecondsPerDay)};
        }
        int year = 0, month = 0, day = 0;
        // SerialToCivil is called only for its verdict on the date; the civil parts are not used.
        // A time field skips it because its date is the constant set above.
        if ((def.DataType != TFieldType::ftTime && !SerialToCivil(stamp.Date, year, month, day)) ||
            stamp.Time < 0 || stamp.Time >= kMillisecondsPerDay) {
          in.Fail("an invalid date or time value in field '" + def.Name + "'");
        }
        TDateTime value = FromTimeStamp(stamp);
        // A time is stored as a bare fraction of a day, without the date part: six hours become
        // 0.25.
        if (def.DataType == TFieldType::ftTime) {
          value = TDateTime(static_cast<double>(stamp.Time) / kMillisecondsPerDay);
        }
        store.SetDouble(record, f, value.Days);
        break;
      }
      case TStorageKind::Wide: {
        const std::string_view bytes = in.LengthPrefixed("wide string");
        if (bytes.size() % 2 != 0) in.Fail("a wide string of odd length");
        store.SetBytes(record, f, bytes);
        break;
      }
      case TStorageKind::Decimal: {
        // Taken before reading, so that the error points at the start of the value; Fail would
        // report the position after it.
        const std::size_t at = in.Offset();
        const std::string_view text = in.LengthPrefixed("decimal");
        if (!IsCanonicalDecimal(text, def.Decimals)) {
          throw XQException("Binary data packet: invalid decimal in field '" + def.Name +
                            "' at offset " + std::to_string(at));
        }
        store.SetBytes(record, f, text);
        break;
      }
      case TStorageKind::Nested: {
        // The rows begin after their 4-byte length. Passing this on lets errors inside them report
        // offsets in the same terms as the outer data.
        const std::size_t at = in.Offset() + 4;
        const std::string_view rows = in.LengthPrefixed("nested rows");
        if (depth >= kMaxNestingDepth)
          in.Fail("nesting deeper than " + std::to_string(kMaxNestingDepth));
        // Serves only to validate: a malformed nested row throws here, before the raw bytes are
        // stored, and the decoded records are then discarded.
        TRecordStore check(def.Children);
        DecodeRows(rows, at, check, depth + 1);
        store.SetBytes(record, f, rows);
        break;
      }
      default:
        store.SetBytes(record, f, in.LengthPrefixed("value"));
        break;
    }
  }
}

std::string EncodeRows(const TRecordStore& store) {
  std::string out;
  AppendU32(out, static_cast<std::uint32_t>(store.RecordCount()));
  for (std::size_t r = 0; r < store.RecordCount(); ++r) EncodeRecord(store, store.Record(r), out);
  return out;
}

void DecodeRows(std::string_view bytes, std::size_t baseOffset, TRecordStore& store, int depth) {
  TByteReader in(bytes, baseOffset);
  const std::uint32_t count = in.U32("row count");
  // Each row takes at least its status byte, so 1000 rows cannot fit in 50 remaining bytes. The
  // test must precede Reserve, which would otherwise allocate for whatever count the data claims.
  if (count > in.Remaining())
    in.Fail("a row count of " + std::to_string(count) + " beyond the data");
  store.Reserve(count, 0);
  for (std::uint32_t r = 0; r < count; ++r) DecodeRecord(in, store, depth);
  if (!in.AtEnd()) in.Fail("trailing bytes after the rows");
}

}  // namespace tamsora::clientdata
