/*
 * Turns a record store and its parameters into one byte string of header, column descriptors,
 * dataset parameters and rows, and parses such bytes back into a store. WriteBinaryPacket leaves
 * room for the header, lets TWriter append the metadata, encodes the rows and fills the header in
 * last, when the offset of the first row is known. ReadBinaryPacket walks one TByteReader through
 * the same sequence, so writer and reader must change together in order and widths. Both
 * directions build type words with TypeWordOf; the reader compares its result with the word in the
 * packet.
 */
#include "clientdata/binary_packet.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "clientdata/row_codec.h"
#include "runtime/ascii_case.h"
#include "tamsora/exceptions.h"
#include "tamsora/packet_limits.h"

namespace tamsora::clientdata {

namespace {

constexpr std::uint16_t kMajorVersion = 2;
constexpr std::uint16_t kMinorVersion = 0;
constexpr std::uint32_t kHeaderSize = 24;
constexpr std::uint32_t kProperties = 3;
// Bit 22 of a type word, just above the six bits of the base type. BaseTypeOf returns the word's
// upper half, so there the flag appears shifted down, as 0x40.
constexpr std::uint32_t kVariable = 0x400000;

enum TBaseType : std::uint32_t {
  kInt = 1,
  kUInt = 2,
  kBool = 3,
  kFloat = 4,
  kBcd = 5,
  kDate = 6,
  kTime = 7,
  kTimeStamp = 8,
  kString = 9,
  kWide = 10,
  kBytes = 11,
  kNested = 14,
};

constexpr std::uint16_t kHidden = 1, kReadOnly = 2, kRequired = 4, kLink = 8;

// The base type and fixed size of a field's values (size 0 with kVariable for the rest).
std::uint32_t BaseTypeOf(TFieldType type, std::uint32_t& size) {
  const TStorageKind kind = FieldTypeInfo(type).Storage;
  switch (kind) {
    case TStorageKind::Int16:
      size = 2;
      return kInt;
    case TStorageKind::UInt16:
      size = 2;
      return kUInt;
    case TStorageKind::Int32:
      size = 4;
      return kInt;
    case TStorageKind::Int64:
      size = 8;
      return kInt;
    case TStorageKind::Boolean:
      size = 2;
      return kBool;
    case TStorageKind::Double:
      if (type == TFieldType::ftDate) {
        size = 4;
        return kDate;
      }
      if (type == TFieldType::ftTime) {
        size = 4;
        return kTime;
      }
      size = 8;
      return IsDateTimeType(type) ? kTimeStamp : kFloat;
    case TStorageKind::Decimal:
      size = 0;
      return kBcd | (kVariable >> 16);
    case TStorageKind::Text:
      size = 0;
      return kString | (kVariable >> 16);
    case TStorageKind::Wide:
      size = 0;
      return kWide | (kVariable >> 16);
    case TStorageKind::Bytes:
      size = 0;
      return kBytes | (kVariable >> 16);
    case TStorageKind::Nested:
      size = 0;
      return kNested | (kVariable >> 16);
  }
  size = 0;
  return 0;
}

// Type word: bits 0-15 the size (fixed types) or declared width (variable ones), bits 16-21 the
// base type, 0x400000 for variable length.
std::uint32_t TypeWordOf(const TFieldDef& def) {
  std::uint32_t size = 0;
  const std::uint32_t base = BaseTypeOf(def.DataType, size);
  // A variable field puts its declared width in the low half, counted in bytes, hence two per wide
  // character: a Size of 20 gives 40.
  if ((base << 16 & kVariable) != 0) {
    const auto width = static_cast<std::uint32_t>(
        def.DataType == TFieldType::ftWideString ? def.Size * 2 : def.Size);
    if (width > 0xFFFF) {
      throw XQException("Field '" + def.Name + "' is too wide for a binary data packet");
    }
    size = width;
  }
  return base << 16 | size;
}

class TWriter {
 public:
  std::string Out;

  void Name(std::string_view name, const char* what) {
    // The length goes out as a single byte, so a longer name would lose the upper bits of its
    // length and misplace everything after it.
    if (name.size() > 255)
      throw XQException(std::string("Binary data packet: ") + what + " '" +
                        std::string(name.substr(0, 40)) + "...' is longer than 255 bytes");
    Out += static_cast<char>(name.size());
    Out += name;
  }
  void Param(std::string_view name, std::uint32_t typeWord, std::string_view value) {
    Name(name, "parameter name");
    AppendU32(Out, typeWord);
    // A fixed-size value gets no length of its own: the low half of the type word tells the reader
    // how many bytes to take, so value must have exactly that many.
    if ((typeWord & kVariable) != 0) AppendU32(Out, static_cast<std::uint32_t>(value.size()));
    Out += value;
  }
  void TextParam(std::string_view name, std::string_view value) {
    Param(name, kString << 16 | kVariable, value);
  }
  void UIntParam(std::string_view name, std::uint16_t value) {
    std::string bytes;
    AppendU16(bytes, value);
    Param(name, kUInt << 16 | 2, bytes);
  }
  // Packs a whole attribute list into the value of one parameter; DecodeList is its inverse. Names
  // have a one-byte length here too, but are cut to 255 bytes instead of refused as in Name.
  static std::string Encode(const TAttributeList& list) {
    std::string bytes;
    AppendU16(bytes, static_cast<std::uint16_t>(list.size()));
    for (const auto& [name, value] : list) {
      bytes += static_cast<char>(std::min<std::size_t>(name.size(), 255));
      bytes += name.substr(0, 255);
      AppendU32(bytes, static_cast<std::uint32_t>(value.size()));
      bytes += value;
    }
    return bytes;
  }
  void Params(const TPacketParams& params) {
    const std::size_t count = params.Attributes.size() + params.Children.size();
    if (count > 0xFFFF) throw XQException("Binary data packet: too many dataset parameters");
    AppendU16(Out, static_cast<std::uint16_t>(count));
    for (const auto& [name, value] : params.Attributes) TextParam(name, value);
    // Child lists share the count with the attributes and go out under the name PARAM, by which
    // ReadParams tells them apart again.
    for (const TAttributeList& child : params.Children) TextParam("PARAM", Encode(child));
  }
  void Columns(const std::vector<TFieldDef>& defs) {
    if (defs.size() > kMaxFieldCount) throw XQException("Binary data packet: too many fields");
    for (const TFieldDef& def : defs) {
      if (FieldTypeInfo(def.DataType).XmlType.empty()) {
        throw XQException("Field '" + def.Name + "' of type " +
                          std::string(FieldTypeInfo(def.DataType).Name) +
                          " has no binary data packet form");
      }
      Name(def.Name, "field name");
      AppendU32(Out, TypeWordOf(def));
      std::uint16_t attributes = 0;
      if (def.Hidden) attributes |= kHidden;
      if (def.ReadOnly) attributes |= kReadOnly;
      if (def.Required) attributes |= kRequired;
      if (def.LinkField) attributes |= kLink;
      AppendU16(Out, attributes);
      // An attribute name equal to the one derived from the field name is left out, since
      // ReadColumns derives it again when it has read none.
      const bool ownAttrName = def.AttrName != AttrNameFor(def.Name);
      // Has to agree with the parameters written below: one for FIELDTYPE, then the optional ones.
      // Two decimals, a derived attribute name and one list in Params make 1 + 1 + 0 + 1 = 3.
      const std::size_t paramCount = std::size_t{1} + (def.Decimals != 0 ? 1U : 0U) +
                                     (ownAttrName ? 1U : 0U) + def.Params.size();
      if (paramCount > 0xFFFF)
        throw XQException("Binary data packet: too many parameters of field '" + def.Name + "'");
      AppendU16(Out, static_cast<std::uint16_t>(paramCount));
      UIntParam("FIELDTYPE", static_cast<std::uint16_t>(def.DataType));
      if (def.Decimals != 0) UIntParam("DECIMALS", static_cast<std::uint16_t>(def.Decimals));
      if (ownAttrName) TextParam("ATTRNAME", def.AttrName);
      for (const TAttributeList& param : def.Params) TextParam("PARAM", Encode(param));
      // A nested field's columns and parameters directly follow its descriptor, in the same form
      // as the top level. Their count goes in front because the header holds just the top-level
      // one.
      if (IsNestedType(def.DataType)) {
        AppendU16(Out, static_cast<std::uint16_t>(def.Children.size()));
        Columns(def.Children);
        Params(def.ChildParams);
      }
    }
  }
};

// Unpacks what TWriter::Encode packed. The reader is given offset, the value's place in the
// packet, so that a failure can point into the packet and not into the list.
TAttributeList DecodeList(std::string_view bytes, std::size_t offset) {
  TByteReader in(bytes, offset);
  TAttributeList list;
  const std::uint16_t count = in.U16("parameter list");
  for (std::uint16_t k = 0; k < count; ++k) {
    const std::uint8_t length = in.U8("parameter name");
    std::string name(in.Take(length, "parameter name"));
    std::string value(in.LengthPrefixed("parameter value"));
    list.emplace_back(std::move(name), std::move(value));
  }
  if (!in.AtEnd()) in.Fail("trailing bytes in a parameter list");
  return list;
}

// One parameter as read. Value is a view into the packet bytes, so a caller that keeps it copies
// it first; Offset is the packet position of its first byte, past any length prefix.
struct TParam {
  std::string Name;
  std::uint32_t TypeWord;
  std::string_view Value;
  std::size_t Offset;
};

TParam ReadParam(TByteReader& in) {
  TParam param;
  const std::uint8_t length = in.U8("parameter name");
  param.Name = std::string(in.Take(length, "parameter name"));
  param.TypeWord = in.U32("parameter type");
  param.Offset = in.Offset();
  if ((param.TypeWord & kVariable) != 0) {
    param.Offset += 4;
    param.Value = in.LengthPrefixed("parameter value");
  } else {
    param.Value = in.Take(param.TypeWord & 0xFFFF, "parameter value");
  }
  return param;
}

TPacketParams ReadParams(TByteReader& in) {
  TPacketParams params;
  const std::uint16_t count = in.U16("parameter count");
  for (std::uint16_t k = 0; k < count; ++k) {
    TParam param = ReadParam(in);
    if (param.Name == "PARAM") {
      params.Children.push_back(DecodeList(param.Value, param.Offset));
    } else {
      params.Attributes.emplace_back(std::move(param.Name), std::string(param.Value));
    }
  }
  return params;
}

// Reads count descriptors of one level and calls itself for nested fields, with depth counting the
// levels above. Descriptors carry no total length, so each must be read completely for the next to
// start at the right byte.
std::vector<TFieldDef> ReadColumns(TByteReader& in, std::size_t count, int depth) {
  if (count > kMaxFieldCount) in.Fail("more than " + std::to_string(kMaxFieldCount) + " fields");
  std::vector<TFieldDef> defs;
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t at = in.Offset();
    TFieldDef def;
    const std::uint8_t length = in.U8("field name");
    def.Name = std::string(in.Take(length, "field name"));
    if (def.Name.empty() || def.Name.find('\0') != std::string::npos ||
        runtime::SameTextAscii(def.Name, "RowState")) {
      in.Fail("an invalid field name");
    }
    const std::uint32_t typeWord = in.U32("field type");
    const std::uint16_t attributes = in.U16("field attributes");
    def.Hidden = (attributes & kHidden) != 0;
    def.ReadOnly = (attributes & kReadOnly) != 0;
    def.Required = (attributes & kRequired) != 0;
    def.LinkField = (attributes & kLink) != 0;
    const std::uint16_t paramCount = in.U16("parameter count");
    bool typed = false;
    // Parameters with other names, and a FIELDTYPE or DECIMALS whose value is not two bytes long,
    // are read and skipped. A repeated one overwrites the earlier, except PARAM, which
    // accumulates.
    for (std::uint16_t k = 0; k < paramCount; ++k) {
      TParam param = ReadParam(in);
      if (param.Name == "FIELDTYPE" && param.Value.size() == 2) {
        std::uint16_t ordinal;
        std::memcpy(&ordinal, param.Value.data(), 2);
        if (ordinal >= kFieldTypeCount) in.Fail("unknown field type " + std::to_string(ordinal));
        def.DataType = static_cast<TFieldType>(ordinal);
        typed = true;
      } else if (param.Name == "DECIMALS" && param.Value.size() == 2) {
        std::uint16_t decimals;
        std::memcpy(&decimals, param.Value.data(), 2);
        if (decimals > 64) in.Fail("invalid DECIMALS");
        def.Decimals = decimals;
      } else if (param.Name == "ATTRNAME") {
        def.AttrName = std::string(param.Value);
      } else if (param.Name == "PARAM") {
        def.Params.push_back(DecodeList(param.Value, param.Offset));
      }
    }
    if (!typed) {
      throw XQException("Binary data packet: field '" + def.Name +
                        "' without FIELDTYPE at offset " + std::to_string(at));
    }
    if (FieldTypeInfo(def.DataType).XmlType.empty()) {
      throw XQException("Binary data packet: field '" + def.Name + "' has type " +
                        std::string(FieldTypeInfo(def.DataType).Name) +
                        ", which packets do not carry, at offset " + std::to_string(at));
    }
    // The type word is verified by rebuilding it from the field type. For a wide string the low
    // half counts bytes, so it is halved first: 40 becomes 20 and rebuilds to 40, while 41 also
    // becomes 20 and is refused. For a fixed-size type TypeWordOf ignores Size, so the low half
    // must be the type's own size.
    def.Size = static_cast<std::int32_t>(typeWord & 0xFFFF);
    TFieldDef expected = def;
    expected.Size = def.DataType == TFieldType::ftWideString ? def.Size / 2 : def.Size;
    if (TypeWordOf(expected) != typeWord) {
      throw XQException("Binary data packet: type word 0x" +
                        [&] {
                          char hex[16];
                          std::snprintf(hex, sizeof hex, "%08X", typeWord);
                          return std::string(hex);
                        }() +
                        " does not fit the type of field '" + def.Name + "' at offset " +
                        std::to_string(at));
    }
    def.Size = expected.Size;
    // In a fixed-size type the low half was a byte size and not a declared width, so it is not
    // kept.
    if ((typeWord & kVariable) == 0) def.Size = 0;
    if (def.AttrName.empty()) def.AttrName = AttrNameFor(def.Name);
    if (IsNestedType(def.DataType)) {
      // Tested before the recursive call, so the limit also bounds the recursion.
      if (depth >= kMaxNestingDepth)
        in.Fail("nesting deeper than " + std::to_string(kMaxNestingDepth));
      const std::uint16_t children = in.U16("nested field count");
      if (children == 0) in.Fail("a nested field without fields");
      def.Children = ReadColumns(in, children, depth + 1);
      def.ChildParams = ReadParams(in);
    }
    // Names must differ within one level, ignoring ASCII case; a nested level has its own list and
    // may repeat a name from above.
    for (const TFieldDef& earlier : defs) {
      if (runtime::SameTextAscii(earlier.Name, def.Name)) {
        throw XQException("Binary data packet: duplicate field '" + def.Name + "' at offset " +
                          std::to_string(at));
      }
    }
    defs.push_back(std::move(def));
  }
  return defs;
}

}  // namespace

std::vector<std::uint8_t> WriteBinaryPacket(const TRecordStore& store,
                                            const TPacketParams& params) {
  TWriter writer;
  writer.Out.reserve(kHeaderSize + store.RecordCount() * store.SlotSize());
  writer.Out.resize(kHeaderSize);
  writer.Columns(store.Defs());
  writer.Params(params);
  // The header stores the first row's offset in 16 bits. The test comes before the rows are
  // appended, so it limits header and metadata but not the data.
  if (writer.Out.size() > 0xFFFF) {
    throw XQException("Binary data packet: the metadata passes 65535 bytes");
  }
  const auto firstRow = static_cast<std::uint16_t>(writer.Out.size());
  for (std::size_t r = 0; r < store.RecordCount(); ++r) {
    EncodeRecord(store, store.Record(r), writer.Out);
  }
  std::string header;
  AppendU32(header, kBinaryPacketMagic);
  AppendU16(header, kMajorVersion);
  AppendU16(header, kMinorVersion);
  AppendU32(header, kHeaderSize);
  AppendU16(header, static_cast<std::uint16_t>(store.FieldCount()));
  AppendU32(header, static_cast<std::uint32_t>(store.RecordCount()));
  AppendU32(header, kProperties);
  AppendU16(header, firstRow);
  // The fields above add up to 4 + 2 + 2 + 4 + 2 + 4 + 4 + 2 = 24 bytes. A change to them must
  // keep kHeaderSize in step, as that many bytes are copied.
  std::memcpy(writer.Out.data(), header.data(), kHeaderSize);
  return std::vector<std::uint8_t>(writer.Out.begin(), writer.Out.end());
}

TDataPacket ReadBinaryPacket(std::span<const std::uint8_t> packet) {
  const std::string_view bytes(reinterpret_cast<const char*>(packet.data()), packet.size());
  TByteReader in(bytes, 0);
  if (bytes.size() > kMaxPacketBytes)
    in.Fail("a packet over the limit of " + std::to_string(kMaxPacketBytes) + " bytes");
  if (in.U32("magic") != kBinaryPacketMagic) {
    throw XQException("Binary data packet: not a data packet (wrong magic number) at offset 0");
  }
  const std::uint16_t major = in.U16("version");
  // The minor version is read just to move past it, as are the properties below; neither affects
  // the result.
  in.U16("version");
  if (major != kMajorVersion) in.Fail("unsupported version " + std::to_string(major));
  if (in.U32("header size") != kHeaderSize) in.Fail("a header size other than 24");
  const std::uint16_t columns = in.U16("column count");
  const std::uint32_t rows = in.U32("row count");
  in.U32("properties");
  const std::uint16_t firstRow = in.U16("first row offset");
  if (columns == 0) in.Fail("a packet without fields");
  std::vector<TFieldDef> defs = ReadColumns(in, columns, 0);
  TPacketParams params = ReadParams(in);
  // The metadata was parsed by its own counts, so its end is compared with the header's offset
  // before any byte is taken as row data.
  if (in.Offset() != firstRow) {
    throw XQException("Binary data packet: the first row is at offset " +
                      std::to_string(in.Offset()) + ", the header says " +
                      std::to_string(firstRow));
  }
  // A row is taken to need at least one byte, so 1000 rows with 999 bytes left are refused. This
  // precedes Reserve, so the store is not sized for more rows than there are bytes.
  if (rows > in.Remaining()) in.Fail("a row count of " + std::to_string(rows) + " beyond the data");
  TDataPacket result{TRecordStore(std::move(defs)), std::move(params), false};
  result.Store.Reserve(rows, in.Remaining());
  for (std::uint32_t r = 0; r < rows; ++r) DecodeRecord(in, result.Store, 0);
  if (!in.AtEnd()) in.Fail("trailing bytes after the last row");
  result.Store.ShrinkToFit();
  return result;
}

}  // namespace tamsora::clientdata
