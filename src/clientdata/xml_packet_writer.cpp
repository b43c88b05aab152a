/*
 * Turns a record store and its parameters into one XML data packet string: a header, field
 * metadata, then a row element per record. Names are checked before any output is built, because
 * later steps write them without escaping. A shared context tells the writers whether text must be
 * converted from the ANSI code page to UTF-8, and text values pass through the escaping helpers on
 * their way out. Nested datasets are decoded into a temporary store and written by the same row
 * writer, so nesting is handled by recursion in both the metadata and the rows.
 */
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "clientdata/row_codec.h"
#include "clientdata/value_codec.h"
#include "clientdata/xml_packet.h"
#include "runtime/code_page.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

namespace {

// Names no encoding, because in this mode narrow text goes out byte for byte in whatever code page
// it is held.
constexpr std::string_view kAnsiHeader = "<?xml version=\"1.0\" standalone=\"yes\"?>";
constexpr std::string_view kUtf8Header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

void EscapeAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&apos;";
      return;
    case '\\':
      out += "&#092;";
      return;
    default:
      break;
  }
  // Control characters become three-digit decimal references, so tabs and line breaks survive the
  // normalization that XML applies to attribute values. Two computed digits are enough below 32: a
  // tab (9) gives "&#009;" and 31 gives "&#031;".
  if (c < 0x20) {
    out += "&#0";
    out += static_cast<char>('0' + c / 10);
    out += static_cast<char>('0' + c % 10);
    out += ';';
    return;
  }
  out += static_cast<char>(c);
}

// Must cover the same characters that EscapeAscii replaces: one missing here would be copied raw
// by EscapeBytes. Bytes of 0x80 and above are not escaped, which leaves multi-byte sequences
// intact.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\\';
}

// Copies unescaped stretches in one go; run marks the start of the stretch not yet written. For
// "a<b" the loop appends "a" and "&lt;" at index 1 and sets run to 2, and the final append adds
// "b".
void EscapeBytes(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) continue;
    out.append(text.substr(run, i - run));
    EscapeAscii(out, c);
    run = i + 1;
  }
  out.append(text.substr(run));
}

struct TWriteContext {
  bool Utf8 = false;
  // Set only for UTF-8 output when the ANSI code page is not itself UTF-8; otherwise the stored
  // bytes already fit the output, and converting them again would garble them.
  bool ConvertFromAnsi = false;
};

void EscapeText(std::string& out, std::string_view text, const TWriteContext& context) {
  if (context.ConvertFromAnsi) {
    EscapeBytes(out, runtime::AnsiToUtf8(text));
  } else {
    EscapeBytes(out, text);
  }
}

// Units from 0x80 up become decimal references, so wide text needs no code page conversion and
// reads the same under either header: 0x00E9 is written as "&#233;". Lower units share the narrow
// escaping rules.
void EscapeWide(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) {
    if (unit >= 0x80) {
      out += "&#";
      out += std::to_string(static_cast<unsigned>(unit));
      out += ';';
    } else {
      EscapeAscii(out, static_cast<unsigned char>(unit));
    }
  }
}

std::string NameOut(std::string_view name, const TWriteContext& context) {
  return context.ConvertFromAnsi ? runtime::AnsiToUtf8(name) : std::string(name);
}

// Only the value is escaped. The name is written as it stands after conversion, so callers must
// pass one that IsXmlName accepts.
void WriteAttribute(std::string& out, std::string_view name, std::string_view value,
                    const TWriteContext& context) {
  out += ' ';
  out += NameOut(name, context);
  out += "=\"";
  EscapeText(out, value, context);
  out += '"';
}

void WriteParams(std::string& out, const TPacketParams& params, const TWriteContext& context) {
  out += "<PARAMS";
  for (const auto& [name, value] : params.Attributes) WriteAttribute(out, name, value, context);
  if (params.Children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const TAttributeList& child : params.Children) {
    out += "<PARAM";
    for (const auto& [name, value] : child) WriteAttribute(out, name, value, context);
    out += "/>";
  }
  out += "</PARAMS>";
}

// A name that XML accepts for an element or attribute (bytes of 0x80 and above count as letters).
bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
    // Digits, dots and hyphens are accepted only after the first character: "n2" passes, "2n" does
    // not.
    if (!letter && (i == 0 || !other)) return false;
  }
  return true;
}

void CheckNames(const TAttributeList& list) {
  for (const auto& [name, value] : list) {
    if (!IsXmlName(name)) throw XQException("The parameter name '" + name + "' is no XML name");
  }
}

void CheckParams(const TPacketParams& params) {
  CheckNames(params.Attributes);
  for (const TAttributeList& child : params.Children) CheckNames(child);
}

// Rejects definitions that WriteFields and TRowWriter could not express, descending into nested
// definitions. Attribute names need to be unique only within one level, since each nested dataset
// gets row elements of its own.
void CheckWritable(const std::vector<TFieldDef>& defs) {
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const TFieldDef& def = defs[i];
    const TFieldTypeInfo& info = FieldTypeInfo(def.DataType);
    if (info.XmlType.empty()) {
      throw XQException("Field '" + def.Name + "' of type " + std::string(info.Name) +
                        " has no XML data packet form");
    }
    // RowState is reserved because WriteRow adds an attribute of that name for the record status;
    // a field using it could put the same attribute twice on one element, which XML forbids.
    if (!IsXmlName(def.AttrName) || def.AttrName == "RowState") {
      throw XQException("Field '" + def.Name + "' has no usable XML attribute name");
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (defs[k].AttrName == def.AttrName) {
        throw XQException("Fields '" + defs[k].Name + "' and '" + def.Name +
                          "' share the XML attribute name '" + def.AttrName + "'");
      }
    }
    for (const TAttributeList& param : def.Params) CheckNames(param);
    CheckWritable(def.Children);
    CheckParams(def.ChildParams);
  }
}

void WriteFields(std::string& out, const std::vector<TFieldDef>& defs,
                 const TWriteContext& context) {
  out += "<FIELDS>";
  for (const TFieldDef& def : defs) {
    const TFieldTypeInfo& info = FieldTypeInfo(def.DataType);
    out += "<FIELD";
    // The field name is written only where it differs from the attribute name. It goes through
    // escaping as a value, so it need not be a valid XML name.
    if (def.Name != def.AttrName) WriteAttribute(out, "fieldname", def.Name, context);
    WriteAttribute(out, "attrname", def.AttrName, context);
    out += " fieldtype=\"";
    out += info.XmlType;
    out += '"';
    if (def.ReadOnly) out += " readonly=\"true\"";
    if (def.Required) out += " required=\"true\"";
    if (def.Hidden) out += " hidden=\"true\"";
    if (def.LinkField) out += " linkfield=\"true\"";
    if (!info.XmlSubType.empty()) {
      out += " SUBTYPE=\"";
      out += info.XmlSubType;
      out += '"';
    }
    if (IsDecimalType(def.DataType) && def.Decimals != 0) {
      out += " DECIMALS=\"" + std::to_string(def.Decimals) + '"';
    }
    // Wide string sizes are doubled to give a width in bytes, two per UTF-16 unit: a Size of 20
    // becomes WIDTH="40". A width of zero or less is left out.
    const std::int32_t width = def.DataType == TFieldType::ftWideString ? def.Size * 2 : def.Size;
    if (width > 0) out += " WIDTH=\"" + std::to_string(width) + '"';
    if (def.Children.empty() && def.Params.empty()) {
      out += "/>";
      continue;
    }
    out += '>';
    if (IsNestedType(def.DataType)) {
      WriteFields(out, def.Children, context);
      WriteParams(out, def.ChildParams, context);
    }
    for (const TAttributeList& param : def.Params) {
      out += "<PARAM";
      for (const auto& [name, value] : param) WriteAttribute(out, name, value, context);
      out += "/>";
    }
    out += "</FIELD>";
  }
  out += "</FIELDS>";
}

// Writes the rows of one store under a given element name. It keeps references to the store and
// the context, so both must outlive it. The row name is written without conversion and must
// already be in the output encoding.
class TRowWriter {
 public:
  TRowWriter(const TRecordStore& store, std::string rowName, const TWriteContext& context)
      : Store_(store), RowName_(std::move(rowName)), Context_(context) {
    for (const TFieldDef& def : store.Defs()) {
      // Builds the converted opening of each attribute once rather than per record. Nested fields
      // get an entry too, although it is not used, so that Prefixes_ stays indexed by field
      // number.
      Prefixes_.push_back(' ' + NameOut(def.AttrName, context) + "=\"");
      if (IsNestedType(def.DataType)) HasNested_ = true;
    }
  }

  void WriteRows(std::string& out) const {
    for (std::size_t r = 0; r < Store_.RecordCount(); ++r) WriteRow(out, Store_.Record(r));
  }

 private:
  void WriteRow(std::string& out, const std::uint8_t* record) const {
    out += '<';
    out += RowName_;
    // A status of 0 is expressed by leaving the attribute out.
    if (const std::uint8_t status = TRecordStore::Status(record); status != 0) {
      out += " RowState=\"" + std::to_string(status) + '"';
    }
    for (std::size_t f = 0; f < Store_.FieldCount(); ++f) {
      // A null is expressed by the missing attribute, while an empty string still appears as
      // name="". Nested values are held back because they become child elements, which can only
      // follow the finished start tag.
      if (Store_.IsNull(record, f) || Store_.Kind(f) == TStorageKind::Nested) continue;
      out += Prefixes_[f];
      WriteValue(out, record, f);
      out += '"';
    }
    // A NULL nested dataset has no element; an empty one is an element without rows.
    bool nestedValues = false;
    for (std::size_t f = 0; HasNested_ && f < Store_.FieldCount(); ++f) {
      nestedValues |= Store_.Kind(f) == TStorageKind::Nested && !Store_.IsNull(record, f);
    }
    if (!nestedValues) {
      out += "/>";
      return;
    }
    out += '>';
    for (std::size_t f = 0; f < Store_.FieldCount(); ++f) {
      if (Store_.Kind(f) != TStorageKind::Nested || Store_.IsNull(record, f)) continue;
      const std::string name = NameOut(Store_.Defs()[f].AttrName, Context_);
      out += '<' + name + '>';
      // The stored bytes are decoded into a temporary store shaped by the child definitions, and a
      // second writer handles its rows, including deeper levels. A field with the attribute name
      // Lines gives a Lines element holding ROWLines elements.
      TRecordStore nested(Store_.Defs()[f].Children);
      DecodeRows(Store_.GetBytes(record, f), 0, nested, 0);
      TRowWriter(nested, "ROW" + name, Context_).WriteRows(out);
      out += "</" + name + '>';
    }
    out += "</";
    out += RowName_;
    out += '>';
  }

  void WriteValue(std::string& out, const std::uint8_t* record, std::size_t f) const {
    const TFieldDef& def = Store_.Defs()[f];
    switch (Store_.Kind(f)) {
      case TStorageKind::Int16:
      case TStorageKind::UInt16:
      case TStorageKind::Int32:
      case TStorageKind::Int64: {
        // The longest signed 64-bit value takes 20 characters with its sign, so the conversion
        // cannot run out of room and its error code is not examined.
        char buffer[24];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, Store_.GetInteger(record, f));
        out.append(buffer, result.ptr);
        return;
      }
      case TStorageKind::Boolean:
        out += Store_.GetInteger(record, f) != 0 ? "TRUE" : "FALSE";
        return;
      case TStorageKind::Double: {
        const TDateTime value(Store_.GetDouble(record, f));
        // Dates, times and plain floating-point numbers share this storage kind, so the declared
        // field type has to choose the text form.
        switch (def.DataType) {
          case TFieldType::ftDate:
            out += FormatPacketDate(value);
            return;
          case TFieldType::ftTime:
            out += FormatPacketTime(value);
            return;
          case TFieldType::ftDateTime:
          case TFieldType::ftTimeStamp:
            out += FormatPacketDateTime(value);
            return;
          default: {
            const std::optional<std::string> text = FormatPacketFloat(value.Days);
            // Throwing here abandons the whole packet: the output string is local to
            // WriteXmlPacket, so the caller never receives a partial one.
            if (!text) {
              throw XQException("Field '" + def.Name + "' holds a value with no XML form");
            }
            out += *text;
            return;
          }
        }
      }
      case TStorageKind::Text:
        EscapeText(out, Store_.GetBytes(record, f), Context_);
        return;
      case TStorageKind::Wide: {
        const std::string_view bytes = Store_.GetBytes(record, f);
        std::u16string units(bytes.size() / 2, u'\0');
        // Copying avoids reading 16-bit units through a byte pointer that may not be suitably
        // aligned. The unit count is rounded down, so the copy stays within the stored bytes.
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        EscapeWide(out, units);
        return;
      }
      case TStorageKind::Decimal:
        out += Store_.GetBytes(record, f);
        return;
      case TStorageKind::Bytes:
        // The Base64 alphabet contains none of the characters that need escaping, so the text is
        // appended directly.
        out += EncodeBase64(Store_.GetBytes(record, f));
        return;
      // WriteRow skips nested fields before calling this method; the case keeps the switch
      // complete.
      case TStorageKind::Nested:
        return;
    }
  }

  const TRecordStore& Store_;
  std::string RowName_;
  const TWriteContext& Context_;
  std::vector<std::string> Prefixes_;
  bool HasNested_ = false;
};

}  // namespace

std::string WriteXmlPacket(const TRecordStore& store, const TPacketParams& params, bool utf8) {
  // Both checks come before any writing, since the writers rely on valid names and do not test
  // them again.
  CheckWritable(store.Defs());
  CheckParams(params);
  const TWriteContext context{utf8, utf8 && runtime::AnsiCodePage() != runtime::kCodePageUtf8};
  std::string out;
  // A size estimate to limit reallocation, not a bound: 10 records with 100-byte slots reserve
  // 3256 bytes, and the string still grows if escaping or nested rows need more.
  out.reserve(256 + store.RecordCount() * store.SlotSize() * 3);
  out += utf8 ? kUtf8Header : kAnsiHeader;
  out += "  <DATAPACKET Version=\"2.0\"><METADATA>";
  WriteFields(out, store.Defs(), context);
  WriteParams(out, params, context);
  out += "</METADATA><ROWDATA>";
  TRowWriter(store, "ROW", context).WriteRows(out);
  out += "</ROWDATA></DATAPACKET>";
  return out;
}

}  // namespace tamsora::clientdata
