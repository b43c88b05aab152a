// The binary encoding of records, shared by binary data packets and the stored value of a nested
// dataset field. One record: the status byte, two bits per field (low bit set = NULL), then
// every non-NULL value: Int16/UInt16 2 bytes, Int32 4, Int64 8, Boolean 2 (1 or 0), floats a
// Double, dates an Int32 day serial (0001-01-01 = 1), times Int32 milliseconds, date-times a
// Double of serial * 86400000 + milliseconds; every variable value as a UInt32 length and its
// bytes (wide strings UTF-16LE; a nested dataset its encoded rows). A list of rows is a UInt32
// count and the records. Little-endian throughout. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "clientdata/record_store.h"

namespace tamsora::clientdata {

// Bounds-checked little-endian reads over a byte range; every failure throws XQException
// "Binary data packet: <what> at offset <n> ...". Offsets count from the packet's start.
class TByteReader {
 public:
  TByteReader(std::string_view bytes, std::size_t baseOffset) : Bytes_(bytes), Base_(baseOffset) {}

  std::size_t Offset() const { return Base_ + Position_; }
  std::size_t Remaining() const { return Bytes_.size() - Position_; }
  bool AtEnd() const { return Position_ == Bytes_.size(); }
  std::uint8_t U8(const char* what) { return Load<std::uint8_t>(what); }
  std::uint16_t U16(const char* what) { return Load<std::uint16_t>(what); }
  std::uint32_t U32(const char* what) { return Load<std::uint32_t>(what); }
  std::int16_t I16(const char* what) { return static_cast<std::int16_t>(U16(what)); }
  std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
  std::int64_t I64(const char* what) { return Load<std::int64_t>(what); }
  double F64(const char* what) { return Load<double>(what); }
  // count bytes, viewed in place.
  std::string_view Take(std::size_t count, const char* what) {
    if (count > Remaining()) FailPastEnd(count, what);
    const std::string_view bytes(Bytes_.data() + Position_, count);
    Position_ += count;
    return bytes;
  }
  // A UInt32 length (at most kMaxValueBytes) and that many bytes.
  std::string_view LengthPrefixed(const char* what);
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  template <class T>
  T Load(const char* what) {
    T value;
    std::memcpy(&value, Take(sizeof value, what).data(), sizeof value);
    return value;
  }
  [[noreturn]] void FailPastEnd(std::size_t count, const char* what) const;

  std::string_view Bytes_;
  std::size_t Base_;
  std::size_t Position_ = 0;
};

void AppendU16(std::string& out, std::uint16_t value);
void AppendU32(std::string& out, std::uint32_t value);

// Appends record's encoding to out.
void EncodeRecord(const TRecordStore& store, const std::uint8_t* record, std::string& out);
// Reads one record and appends it to store, validating every value (nested ones to depth
// levels below kMaxNestingDepth).
void DecodeRecord(TByteReader& in, TRecordStore& store, int depth);

// The rows of store as a row list.
[[nodiscard]] std::string EncodeRows(const TRecordStore& store);
// Appends the rows of a row list to store (which has the list's fields); the list must fill
// bytes exactly.
void DecodeRows(std::string_view bytes, std::size_t baseOffset, TRecordStore& store, int depth);

}  // namespace tamsora::clientdata
