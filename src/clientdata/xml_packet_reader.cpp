#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>

#include "clientdata/row_codec.h"
#include "clientdata/value_codec.h"
#include "clientdata/xml_packet.h"
#include "clientdata/xml_text.h"
#include "runtime/ascii_case.h"
#include "runtime/code_page.h"
#include "tamsora/exceptions.h"
#include "tamsora/packet_limits.h"

namespace tamsora::clientdata {

namespace {

// The parser keeps elements, attributes and text (CDATA sections included, so that text in them
// is refused like any other); no comments, declarations or blanks between elements.
constexpr unsigned int kParseOptions = pugi::parse_minimal | pugi::parse_cdata;

[[noreturn]] void Fail(const std::string& what, std::ptrdiff_t offset) {
  throw XQException("XML data packet: " + what + " at offset " + std::to_string(offset));
}
// The offset is the node's place in the buffer that was parsed. While slices are read that buffer
// is not the whole packet, but ReadPlainRowsPacket discards those errors.
[[noreturn]] void Fail(const std::string& what, pugi::xml_node near) {
  Fail(what, near.offset_debug());
}

// True for an element. Text (character data, CDATA included) fails with its offset: the
// packet's structure holds elements and attributes only, so text is damage (a row whose "<"
// was lost reads as text), never something to skip. The parser keeps no blanks between
// elements, so every text node is stray. False for anything else the parser keeps.
bool IsElement(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    const std::string_view text = node.value();
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    const pugi::xml_node parent = node.parent();
    Fail("stray text \"" + shown + "\"" +
             (parent.type() == pugi::node_element ? " in <" + std::string(parent.name()) + ">"
                                                  : std::string(" outside the root element")),
         node);
  }
  return node.type() == pugi::node_element;
}

// Refuses text among the children of node (whose children the reader does not walk itself).
void RefuseTextIn(pugi::xml_node node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    static_cast<void>(IsElement(child));
  }
}

// True when the zero-terminated text equals name (stops at the first difference, so it never
// reads past text's end).
bool NameIs(const char* text, std::string_view name) {
  for (const char c : name) {
    if (*text++ != c) return false;
  }
  return *text == '\0';
}

// A missing attribute and an empty one both give an empty string; a caller that must tell them
// apart has to test the attribute itself, as ReadField does for fieldname.
std::string AttributeText(pugi::xml_node node, const char* name, const TReadContext& context) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return {};
  std::optional<std::string> text = DecodeText(attribute.value(), context);
  if (!text) Fail(std::string("bad character reference in attribute ") + name, node);
  return *text;
}

// A missing attribute has an empty value in pugixml and so counts as false, as does anything other
// than "true" in any letter case.
bool AttributeFlag(pugi::xml_node node, const char* name) {
  const char* value = node.attribute(name).value();
  return runtime::SameTextAscii(value, "true");
}

TAttributeList ReadAttributes(pugi::xml_node node, const TReadContext& context) {
  TAttributeList list;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::optional<std::string> value = DecodeText(a.value(), context);
    if (!value) Fail(std::string("bad character reference in attribute ") + a.name(), node);
    list.emplace_back(a.name(), std::move(*value));
  }
  return list;
}

TPacketParams ReadParams(pugi::xml_node params, const TReadContext& context) {
  TPacketParams result;
  if (!params) return result;
  result.Attributes = ReadAttributes(params, context);
  for (pugi::xml_node child = params.first_child(); child; child = child.next_sibling()) {
    if (!IsElement(child)) continue;
    if (std::strcmp(child.name(), "PARAM") != 0) {
      Fail(std::string("unexpected element <") + child.name() + "> in PARAMS", child);
    }
    RefuseTextIn(child);
    result.Children.push_back(ReadAttributes(child, context));
  }
  return result;
}

// Empty text gives nullopt, not 0, so an attribute that is present but empty counts as invalid.
std::optional<std::int32_t> SmallNumber(const char* text) {
  const std::optional<std::int64_t> value = ParsePacketInteger(text);
  if (!value || *value < 0 || *value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// Types without a field type of their own take one that holds their whole range: "i1" and "ui1"
// become ftSmallint, "ui4" becomes ftLargeint. near and fieldName serve the error message alone.
TFieldType TypeOf(std::string_view type, std::string_view subType, pugi::xml_node near,
                  const std::string& fieldName) {
  using F = TFieldType;
  const auto is = [&](std::string_view a, std::string_view b) {
    return runtime::SameTextAscii(a, b);
  };
  if (is(type, "string")) {
    if (is(subType, "FixedChar")) return F::ftFixedChar;
    if (is(subType, "Guid")) return F::ftGuid;
    return F::ftString;
  }
  if (is(type, "string.uni")) return F::ftWideString;
  if (is(type, "i2") || is(type, "i1") || is(type, "ui1")) return F::ftSmallint;
  if (is(type, "i4")) return is(subType, "Autoinc") ? F::ftAutoInc : F::ftInteger;
  if (is(type, "i8") || is(type, "ui4")) return F::ftLargeint;
  if (is(type, "ui2")) return F::ftWord;
  if (is(type, "boolean")) return F::ftBoolean;
  if (is(type, "r8") || is(type, "r4")) return is(subType, "Money") ? F::ftCurrency : F::ftFloat;
  if (is(type, "fixed")) return F::ftBCD;
  if (is(type, "fixedFMT")) return F::ftFMTBcd;
  if (is(type, "date")) return F::ftDate;
  if (is(type, "time")) return F::ftTime;
  if (is(type, "dateTime")) return F::ftDateTime;
  if (is(type, "SQLdateTime")) return F::ftTimeStamp;
  if (is(type, "nested")) return is(subType, "Reference") ? F::ftReference : F::ftDataSet;
  if (is(type, "bin.hex")) {
    // Without a subtype this is a plain byte field; a subtype missing from the table is still
    // accepted and read as a general blob.
    if (subType.empty()) return F::ftBytes;
    static constexpr std::pair<std::string_view, F> kSubTypes[] = {
        {"Binary", F::ftBlob},
        {"Text", F::ftMemo},
        {"Formatted", F::ftFmtMemo},
        {"Graphics", F::ftGraphic},
        {"Ole", F::ftParadoxOle},
        {"dBASEOle", F::ftDBaseOle},
        {"TypedBinary", F::ftTypedBinary},
        {"HBinary", F::ftOraBlob},
        {"HMemo", F::ftOraClob}};
    for (const auto& [name, fieldType] : kSubTypes) {
      if (is(subType, name)) return fieldType;
    }
    return F::ftBlob;
  }
  Fail("unknown field type \"" + std::string(type) + "\" of field \"" + fieldName + "\"", near);
}

// Declared ahead because ReadField and ReadFields call each other, one level deeper for each
// nested dataset.
std::vector<TFieldDef> ReadFields(pugi::xml_node fields, const TReadContext& context, int depth);

TFieldDef ReadField(pugi::xml_node node, const TReadContext& context, int depth) {
  TFieldDef def;
  def.AttrName = AttributeText(node, "attrname", context);
  def.Name = node.attribute("fieldname") ? AttributeText(node, "fieldname", context) : def.AttrName;
  if (def.AttrName.empty()) Fail("FIELD without attrname", node);
  if (def.Name.empty() || def.Name.find('\0') != std::string::npos)
    Fail("invalid field name", node);
  if (runtime::SameTextAscii(def.Name, "RowState") ||
      runtime::SameTextAscii(def.AttrName, "RowState")) {
    Fail("a field may not be named RowState", node);
  }
  const std::string subType = AttributeText(node, "SUBTYPE", context);
  def.DataType = TypeOf(node.attribute("fieldtype").value(), subType, node, def.Name);
  def.ReadOnly = AttributeFlag(node, "readonly");
  def.Required = AttributeFlag(node, "required");
  def.Hidden = AttributeFlag(node, "hidden");
  def.LinkField = AttributeFlag(node, "linkfield");
  for (const char* name : {"WIDTH", "DECIMALS"}) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) continue;
    const std::optional<std::int32_t> value = SmallNumber(attribute.value());
    if (!value || (*name == 'D' && *value > 64)) {
      Fail(std::string("invalid ") + name + " of field \"" + def.Name + "\"", node);
    }
    (*name == 'W' ? def.Size : def.Decimals) = *value;
  }
  if (def.DataType == TFieldType::ftWideString) def.Size /= 2;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (!IsElement(child)) continue;
    const std::string_view name = child.name();
    if (name == "PARAM") {
      RefuseTextIn(child);
      def.Params.push_back(ReadAttributes(child, context));
    } else if (name == "FIELDS" && IsNestedType(def.DataType)) {
      if (depth >= kMaxNestingDepth) {
        Fail("nested datasets deeper than " + std::to_string(kMaxNestingDepth), child);
      }
      def.Children = ReadFields(child, context, depth + 1);
    } else if (name == "PARAMS" && IsNestedType(def.DataType)) {
      def.ChildParams = ReadParams(child, context);
    } else {
      Fail("unexpected element <" + std::string(name) + "> in FIELD \"" + def.Name + "\"", child);
    }
  }
  if (IsNestedType(def.DataType) && def.Children.empty()) {
    Fail("nested field \"" + def.Name + "\" without fields", node);
  }
  return def;
}

std::vector<TFieldDef> ReadFields(pugi::xml_node fields, const TReadContext& context, int depth) {
  std::vector<TFieldDef> defs;
  for (pugi::xml_node node = fields.first_child(); node; node = node.next_sibling()) {
    if (!IsElement(node)) continue;
    if (std::strcmp(node.name(), "FIELD") != 0) {
      Fail(std::string("unexpected element <") + node.name() + "> in FIELDS", node);
    }
    if (defs.size() == kMaxFieldCount) {
      Fail("more than " + std::to_string(kMaxFieldCount) + " fields", node);
    }
    defs.push_back(ReadField(node, context, depth));
    for (std::size_t k = 0; k + 1 < defs.size(); ++k) {
      if (runtime::SameTextAscii(defs[k].Name, defs.back().Name) ||
          defs[k].AttrName == defs.back().AttrName) {
        Fail("duplicate field \"" + defs.back().Name + "\"", node);
      }
    }
  }
  return defs;
}

class TRowReader {
 public:
  TRowReader(TRecordStore& store, const TReadContext& context, int depth)
      : Store_(store), Context_(context), Depth_(depth) {
    // Row attributes carry the name in the packet's own encoding.
    for (const TFieldDef& def : store.Defs()) {
      // The definitions hold attribute names already converted to the 8-bit code page, but the DOM
      // still has UTF-8, so the names are converted back to compare equal.
      Keys_.push_back(context.ConvertToAnsi ? runtime::AnsiToUtf8(def.AttrName) : def.AttrName);
    }
    // A separate loop because the map's keys are views into the strings of Keys_: filling both at
    // once would leave views dangling when the vector grows.
    for (std::size_t f = 0; f < Keys_.size(); ++f) ByKey_.emplace(Keys_[f], f);
  }

  void ReadRows(pugi::xml_node container, std::string_view rowName) {
    std::size_t count = 0;
    for (pugi::xml_node row = container.first_child(); row; row = row.next_sibling()) ++count;
    Store_.Reserve(count, 0);
    for (pugi::xml_node row = container.first_child(); row; row = row.next_sibling()) {
      if (!IsElement(row)) continue;
      if (!NameIs(row.name(), rowName)) {
        Fail("unexpected element <" + std::string(row.name()) + "> where <" + std::string(rowName) +
                 "> rows belong",
             row);
      }
      ReadRow(row);
    }
  }

 private:
  // The field whose attribute is called name (a zero-terminated name of the DOM), trying the
  // field after the last one first, since writers keep the field order.
  std::size_t FieldOf(const char* name, std::size_t hint) const {
    // The hint may be one past the last field after a full row, hence the range test. An unknown
    // name is reported as Keys_.size().
    if (hint < Keys_.size() && NameIs(name, Keys_[hint])) return hint;
    const auto found = ByKey_.find(std::string_view(name));
    return found == ByKey_.end() ? Keys_.size() : found->second;
  }

  void ReadRow(pugi::xml_node row) {
    std::uint8_t* record = Store_.AppendRecord();
    std::size_t hint = 0;
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      const std::string_view value = a.value();
      if (value.size() > kMaxValueBytes) {
        Fail("value of " + std::string(name) + " is " + std::to_string(value.size()) +
                 " bytes, over the limit of " + std::to_string(kMaxValueBytes),
             row);
      }
      const std::size_t field = FieldOf(name, hint);
      if (field == Keys_.size()) {
        if (std::strcmp(name, "RowState") == 0) {
          const std::optional<std::int64_t> state = ParsePacketInteger(value);
          if (!state || *state < 0 || *state > 255) Fail("invalid RowState", row);
          TRecordStore::SetStatus(record, static_cast<std::uint8_t>(*state));
        }
        continue;  // else an attribute of no declared field
      }
      hint = field + 1;
      StoreValue(record, field, value, row);
    }
    for (pugi::xml_node child = row.first_child(); child; child = child.next_sibling()) {
      if (!IsElement(child)) continue;
      const std::size_t field = FieldOf(child.name(), 0);
      if (field == Keys_.size() || Store_.Kind(field) != TStorageKind::Nested) {
        Fail("unexpected element <" + std::string(child.name()) + "> in a row", child);
      }
      if (Depth_ >= kMaxNestingDepth) {
        Fail("nested rows deeper than " + std::to_string(kMaxNestingDepth), child);
      }
      TRecordStore nested(Store_.Defs()[field].Children);
      TRowReader reader(nested, Context_, Depth_ + 1);
      reader.ReadRows(child, "ROW" + Keys_[field]);
      Store_.SetBytes(record, field, EncodeRows(nested));
    }
  }

  [[noreturn]] void BadValue(std::size_t field, std::string_view value, pugi::xml_node row) {
    // Shows at most 40 bytes, so a huge value cannot fill the message.
    std::string shown(value.substr(0, 40));
    if (value.size() > 40) shown += "...";
    Fail("invalid value \"" + shown + "\" for field \"" + Store_.Defs()[field].Name + "\"", row);
  }

  // Stores the attribute text raw as field's value. Numbers, dates and base64 are parsed as they
  // stand and decoded only when that fails and they hold a reference (rare, so the common case
  // makes no copy).
  void StoreValue(std::uint8_t* record, std::size_t field, std::string_view raw,
                  pugi::xml_node row) {
    if (StoreParsed(record, field, raw)) return;
    const TStorageKind kind = Store_.Kind(field);
    // Text and wide values have had their references decoded inside StoreParsed, so for them a
    // failure is final and a second try would gain nothing. The retry is sound for the other kinds
    // because StoreParsed writes to the record after the value has proved valid.
    if (kind != TStorageKind::Text && kind != TStorageKind::Wide &&
        raw.find('&') != std::string_view::npos) {
      const std::optional<std::string> decoded = DecodeRaw(raw, Context_);
      if (decoded && StoreParsed(record, field, *decoded)) return;
    }
    BadValue(field, raw, row);
  }

  // False when value is no valid form of the field's type.
  bool StoreParsed(std::uint8_t* record, std::size_t field, std::string_view value) {
    const TFieldDef& def = Store_.Defs()[field];
    const TStorageKind kind = Store_.Kind(field);
    const std::string_view raw = value;
    switch (kind) {
      case TStorageKind::Int16:
      case TStorageKind::UInt16:
      case TStorageKind::Int32:
      case TStorageKind::Int64: {
        // Leaving the record alone is enough, as its fields start as NULL.
        if (value.find_first_not_of(' ') == std::string_view::npos) return true;  // NULL
        const std::optional<std::int64_t> number = ParsePacketInteger(value);
        const std::int64_t low = kind == TStorageKind::Int16    ? -32768
                                 : kind == TStorageKind::UInt16 ? 0
                                 : kind == TStorageKind::Int32  ? -2147483648LL
                                                                : INT64_MIN;
        const std::int64_t high = kind == TStorageKind::Int16    ? 32767
                                  : kind == TStorageKind::UInt16 ? 65535
                                  : kind == TStorageKind::Int32  ? 2147483647LL
                                                                 : INT64_MAX;
        // ParsePacketInteger has already refused what does not fit 64 bits; this adds the narrower
        // range, so 70000 fails for a UInt16 field and is not wrapped to 4464.
        if (!number || *number < low || *number > high) return false;
        Store_.SetInteger(record, field, *number);
        return true;
      }
      case TStorageKind::Boolean: {
        if (value.empty()) return true;
        // The first character decides, so "TRUE", "yes" and "-1" are all true and "No" is false.
        // Empty text leaves the field NULL.
        const char first = runtime::AsciiUpper(value.front());
        if (first == 'T' || first == 'Y' || first == '1' || first == '-') {
          Store_.SetInteger(record, field, 1);
        } else if (first == 'F' || first == 'N' || first == '0') {
          Store_.SetInteger(record, field, 0);
        } else {
          return false;
        }
        return true;
      }
      case TStorageKind::Double: {
        if (value.find_first_not_of(' ') == std::string_view::npos) return true;
        std::optional<double> number;
        // Dates and times share the storage of floats, as TDateTime days, so the declared type has
        // to choose the parser.
        switch (def.DataType) {
          case TFieldType::ftDate:
            if (const auto date = ParsePacketDate(value)) number = date->Days;
            break;
          case TFieldType::ftTime:
            if (const auto time = ParsePacketTime(value)) number = time->Days;
            break;
          case TFieldType::ftDateTime:
          case TFieldType::ftTimeStamp:
            if (const auto stamp = ParsePacketDateTime(value)) number = stamp->Days;
            break;
          default:
            number = ParsePacketFloat(value);
            break;
        }
        if (!number) return false;
        Store_.SetDouble(record, field, *number);
        return true;
      }
      case TStorageKind::Text: {
        // Without conversion the stored bytes equal the packet's bytes, so text free of references
        // skips the decoder. Blank text is not taken as NULL here, unlike in the numeric kinds.
        if (!Context_.ConvertToAnsi) {
          if (raw.find('&') == std::string_view::npos) {
            Store_.SetBytes(record, field, raw);  // nothing to decode
            return true;
          }
          if (!DecodeRawInto(raw, Context_, Scratch_)) return false;
          Store_.SetBytes(record, field, Scratch_);
          return true;
        }
        std::optional<std::string> text = DecodeText(raw, Context_);
        if (!text) return false;
        Store_.SetBytes(record, field, *text);
        return true;
      }
      case TStorageKind::Wide: {
        const std::optional<std::u16string> text = DecodeWide(raw, Context_);
        if (!text) return false;
        // The store takes bytes, so the length is doubled from UTF-16 units.
        Store_.SetBytes(record, field,
                        std::string_view(reinterpret_cast<const char*>(text->data()),
                                         text->size() * sizeof(char16_t)));
        return true;
      }
      case TStorageKind::Decimal: {
        if (value.find_first_not_of(' ') == std::string_view::npos) return true;
        // Text already in the wanted form is stored as it stands. Otherwise "12.5" with two
        // decimals is rewritten as "12.50", so equal numbers get equal bytes.
        if (IsCanonicalDecimal(value, def.Decimals)) {
          Store_.SetBytes(record, field, value);
          return true;
        }
        const std::optional<std::string> number = NormalizeDecimal(value, def.Decimals);
        if (!number) return false;
        Store_.SetBytes(record, field, *number);
        return true;
      }
      case TStorageKind::Bytes: {
        const std::optional<std::string> bytes = DecodeBase64(value);
        if (!bytes) return false;
        Store_.SetBytes(record, field, *bytes);
        return true;
      }
      case TStorageKind::Nested:
        // An attribute named after a nested field is ignored; ReadRow fills the field from the
        // child element.
        return true;  // nested rows are child elements
    }
    return false;
  }

  TRecordStore& Store_;
  const TReadContext& Context_;
  int Depth_;
  std::vector<std::string> Keys_;
  // Its keys point into Keys_, which must not change after the constructor.
  std::unordered_map<std::string_view, std::size_t> ByKey_;
  std::string Scratch_;  // decoded text on its way into the store, kept to reuse its capacity
};

// Fields for a packet without METADATA: one string field per attribute name, in order of first
// appearance, as wide as its longest value.
std::vector<TFieldDef> FieldsFromRows(pugi::xml_node rowData, const TReadContext& context) {
  std::vector<TFieldDef> defs;
  std::unordered_map<std::string, std::size_t> byName;
  // A null rowData runs no loop and gives no fields, which ReadHeader then reports.
  for (pugi::xml_node row = rowData.child("ROW"); row; row = row.next_sibling("ROW")) {
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
      // RowState is the row's status, not data, so it must not become a column.
      if (std::strcmp(a.name(), "RowState") == 0) continue;
      auto [at, added] = byName.emplace(a.name(), defs.size());
      if (added) {
        if (defs.size() == kMaxFieldCount)
          Fail("more than " + std::to_string(kMaxFieldCount) + " fields", row);
        TFieldDef def;
        // Converted as ReadField's names are, so TRowReader can convert all names back in the same
        // way. byName keeps the raw name as its key.
        def.AttrName =
            context.ConvertToAnsi ? runtime::Utf8ToAnsi(a.name()) : std::string(a.name());
        def.Name = def.AttrName;
        def.DataType = TFieldType::ftString;
        // A column whose values are all empty still gets a width of 1.
        def.Size = 1;
        defs.push_back(std::move(def));
      }
      TFieldDef& def = defs[at->second];
      // Measures the raw text, so a character written as a five-byte reference counts as five and
      // the width may exceed the longest decoded value.
      def.Size = std::max(def.Size, static_cast<std::int32_t>(std::min<std::size_t>(
                                        std::strlen(a.value()), kMaxValueBytes)));
    }
  }
  return defs;
}

// The fields and parameters a parsed packet declares, checked; rowData is its ROWDATA element
// (may be empty).
struct THeader {
  std::vector<TFieldDef> Defs;
  TPacketParams Params;
  // A handle into the parsed document, valid until that document is destroyed or loaded again.
  pugi::xml_node RowData;
};

THeader ReadHeader(const pugi::xml_document& document, const TReadContext& context) {
  const pugi::xml_node root = document.document_element();
  if (std::strcmp(root.name(), "DATAPACKET") != 0) {
    Fail(std::string("the root element is <") + root.name() + ">, not <DATAPACKET>", root);
  }
  const pugi::xml_node metadata = root.child("METADATA");
  THeader header;
  header.RowData = root.child("ROWDATA");
  RefuseTextIn(document);
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (IsElement(child) && child != metadata && child != header.RowData) {
      Fail(std::string("unexpected element <") + child.name() + "> in DATAPACKET", child);
    }
  }
  if (metadata) {
    RefuseTextIn(metadata);
    const pugi::xml_node fields = metadata.child("FIELDS");
    if (!fields) Fail("METADATA without FIELDS", metadata);
    header.Defs = ReadFields(fields, context, 0);
    header.Params = ReadParams(metadata.child("PARAMS"), context);
  } else {
    header.Defs = FieldsFromRows(header.RowData, context);
  }
  if (header.Defs.empty()) Fail("a packet without fields", root);
  return header;
}

// Where the rows of a packet lie when its ROWDATA holds nothing but empty ROW elements and
// blanks: the text between "<ROWDATA>" and "</ROWDATA>", cut after a row roughly every
// kRowSliceBytes.
struct TPlainRows {
  std::size_t Open = 0;           // offset of "<ROWDATA>"
  std::size_t Close = 0;          // offset of "</ROWDATA"
  std::vector<std::size_t> Cuts;  // slice ends, the last one Close
  std::size_t Count = 0;          // rows
};

// A slice ends with the first row that reaches this size, so it can be longer by part of a row,
// and the last one may be shorter.
constexpr std::size_t kRowSliceBytes = std::size_t{64} << 10;

bool TagMark(char c) { return c == '"' || c == '\'' || c == '/' || c == '<' || c == '>'; }

// Finds the plain rows of xml; nullopt for anything else (a comment, text, a row with child
// elements, a malformed tag), which the whole-document reading then handles. Only the layout
// is checked here: the parser still checks each slice.
std::optional<TPlainRows> FindPlainRows(std::string_view xml) {
  TPlainRows rows;
  // Matches the bare tag alone. With attributes, or written as an empty element, ROWDATA is left
  // to the whole-document reading.
  rows.Open = xml.find("<ROWDATA>");
  if (rows.Open == std::string_view::npos) return std::nullopt;
  std::size_t at = rows.Open + 9;
  std::size_t sliceStart = at;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (true) {
    while (at < xml.size() && blank(xml[at])) ++at;
    if (xml.substr(at, 9) == "</ROWDATA") break;
    // The character after "<ROW" must be a blank or a slash, or a longer name such as "<ROWItems"
    // would pass as a row.
    if (xml.substr(at, 4) != "<ROW" || at + 4 >= xml.size() ||
        !(blank(xml[at + 4]) || xml[at + 4] == '/')) {
      return std::nullopt;
    }
    at += 4;
    while (true) {  // to the end of the tag, over quoted values
      // Attribute names and blanks are short: a plain loop beats a search for a set.
      while (at < xml.size() && !TagMark(xml[at])) ++at;
      if (at == xml.size()) return std::nullopt;
      const char c = xml[at];
      if (c == '"' || c == '\'') {
        // Jumps to the matching quote, so a '>' or '/' inside a value does not end the tag.
        at = xml.find(c, at + 1);
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
      } else if (c == '/' && at + 1 < xml.size() && xml[at + 1] == '>') {
        at += 2;
        break;
      } else {
        // A '>' without a slash means the row is not written as empty and may have content, which
        // slices do not handle.
        return std::nullopt;
      }
    }
    ++rows.Count;
    // Cuts fall right after a complete row, so each slice parses by itself. Blanks that follow
    // belong to the next slice.
    if (at - sliceStart >= kRowSliceBytes) {
      rows.Cuts.push_back(at);
      sliceStart = at;
    }
  }
  rows.Close = at;
  // Closes the last slice, which may be empty or hold nothing but blanks when a cut came just
  // after the final row.
  rows.Cuts.push_back(at);
  return rows;
}

// Reads a packet of plain rows without holding a DOM of all its rows at once: the rest of the
// packet (with an empty ROWDATA) is parsed first, then the rows slice by slice, each slice into
// the same document. nullopt when the packet does not have that form or anything in it is
// wrong: the whole-document reading then gives the result or the error.
std::optional<TDataPacket> ReadPlainRowsPacket(std::string_view xml, const TReadContext& context) {
  const std::optional<TPlainRows> rows = FindPlainRows(xml);
  if (!rows) return std::nullopt;
  std::string text;  // the header, then each slice in turn (parsed in place)
  text.reserve(std::max(rows->Open + 9 + (xml.size() - rows->Close), kRowSliceBytes * 2));
  text.append(xml.substr(0, rows->Open + 9)).append(xml.substr(rows->Close));
  try {
    pugi::xml_document document;
    if (!document.load_buffer_inplace(text.data(), text.size(), kParseOptions,
                                      pugi::encoding_utf8)) {
      return std::nullopt;
    }
    THeader header = ReadHeader(document, context);
    // The ROWDATA found must be the element itself (not text in a comment, say) and the
    // packet must declare its fields.
    if (!header.RowData ||
        header.RowData.offset_debug() != static_cast<std::ptrdiff_t>(rows->Open + 1) ||
        !document.document_element().child("METADATA")) {
      return std::nullopt;
    }
    TDataPacket packet{TRecordStore(std::move(header.Defs)), std::move(header.Params),
                       context.Utf8};
    packet.Store.Reserve(rows->Count, 0);
    TRowReader reader(packet.Store, context, 0);
    std::size_t sliceStart = rows->Open + 9;
    for (const std::size_t cut : rows->Cuts) {
      text.assign(xml.substr(sliceStart, cut - sliceStart));
      sliceStart = cut;
      if (!document.load_buffer_inplace(text.data(), text.size(),
                                        kParseOptions | pugi::parse_fragment,
                                        pugi::encoding_utf8)) {
        return std::nullopt;
      }
      reader.ReadRows(document, "ROW");
    }
    packet.Store.ShrinkToFit();
    return packet;
  } catch (const XQException&) {
    return std::nullopt;  // reported by the whole-document reading, with its offsets
  }
}

}  // namespace

TDataPacket ReadXmlPacket(std::string_view xml) {
  if (xml.size() > kMaxPacketBytes) {
    Fail("the packet is " + std::to_string(xml.size()) + " bytes, over the limit of " +
             std::to_string(kMaxPacketBytes),
         0);
  }
  TReadContext context;
  const bool byteOrderMark = xml.starts_with("\xEF\xBB\xBF");
  if (byteOrderMark) xml.remove_prefix(3);
  context.Utf8 = (byteOrderMark || DeclaresUtf8(xml)) && IsValidUtf8(xml);
  context.ConvertToAnsi = context.Utf8 && runtime::AnsiCodePage() != runtime::kCodePageUtf8;

  if (std::optional<TDataPacket> packet = ReadPlainRowsPacket(xml, context)) {
    return std::move(*packet);
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) Fail(std::string("malformed XML (") + parsed.description() + ")", parsed.offset);
  THeader header = ReadHeader(document, context);
  TDataPacket packet{TRecordStore(std::move(header.Defs)), std::move(header.Params), context.Utf8};
  if (header.RowData) {
    TRowReader reader(packet.Store, context, 0);
    reader.ReadRows(header.RowData, "ROW");
  }
  packet.Store.ShrinkToFit();
  return packet;
}

}  // namespace tamsora::clientdata
