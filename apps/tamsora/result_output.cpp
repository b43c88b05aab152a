/*
 * Writes the rows of a data set to a stream as a table, CSV, TSV, JSON, XML or name and value
 * lines. WriteDataSet picks the writer by the style's format; the writers other than XML fetch the
 * field objects once, step through the rows and read each row's cells through those same fields.
 * Cells pass through CellText, except for JSON's bits and numbers, and then through the escaping
 * of their format. The table and the lines align by DisplayWidth, which counts terminal columns
 * instead of bytes. The table holds all its rows before it writes the first, while the separated,
 * JSON and line forms write row by row.
 */
#include "result_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "data_packet.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

bool IsBinary(TFieldType type) {
  return type == TFieldType::ftBinary || type == TFieldType::ftfixedVarBinary ||
         type == TFieldType::ftVarBinary;
}

bool IsInteger(TFieldType type) {
  return type == TFieldType::ftSmallInt || type == TFieldType::ftInteger ||
         type == TFieldType::ftLargeInt;
}

// Money and numeric types count as numbers here, so the table aligns them right and JSON writes
// them without quotes, by way of a double.
bool IsFloat(TFieldType type) {
  return type == TFieldType::ftFloat || type == TFieldType::ftMoney ||
         type == TFieldType::ftSmallMoney || type == TFieldType::ftNumeric;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (const char byte : bytes) {
    // Unsigned, because a negative char would shift to a negative index into kDigits. The byte
    // 0xAB gives the digits 10 and 11, so "0xab"; no bytes at all give just "0x".
    const auto value = static_cast<unsigned char>(byte);
    text += kDigits[value >> 4];
    text += kDigits[value & 0xFU];
  }
  return text;
}

// One cell as text (NULL: nothing).
std::optional<std::string> CellText(IField& field) {
  // Tested before any value is read, so that the callers can tell NULL from an empty string.
  if (field.GetIsNull()) return std::nullopt;
  // Only ftFloat takes the shortest form; money and numeric cells keep the text the field itself
  // gives.
  if (field.GetDataType() == TFieldType::ftFloat) return ShortestText(field.GetAsFloat());
  std::string text = field.GetAsString();
  return IsBinary(field.GetDataType()) ? Hex(text) : text;
}

// text with line feeds, carriage returns and tabs as \n, \r, \t, so that every row stays one
// line. As a TSV field (tsv) a backslash is doubled too, so that the escapes read back; for the
// eye (!tsv) any other control character is shown as "?".
std::string Escaped(const std::string& text, bool tsv) {
  std::string shown;
  for (const char byte : text) {
    switch (byte) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\\':
        shown += tsv ? "\\\\" : "\\";
        // For the eye a backslash stays single, so a shown \n may be a line feed or those two
        // characters; only the TSV form can be read back.
        break;
      default:
        shown += !tsv && static_cast<unsigned char>(byte) < 0x20U ? '?' : byte;
    }
  }
  return shown;
}

// A cell for the table or the lines.
std::string TableText(const std::string& text) { return Escaped(text, false); }

// A decoded UTF-8 sequence at the start of text: its code point and length; a byte that starts
// no valid sequence is one code point of its own (its value above 0x10FFFF marks it).
struct TCodePoint {
  char32_t Value;
  std::size_t Length;
};

// Needs at below text.size(). The length returned is at least 1, also for a bad byte, so a caller
// that steps by it comes to the end.
TCodePoint DecodeAt(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The leading bits give the length: 0 is one byte, 110 two, 1110 three, 11110 four. A
  // continuation byte (10) cannot start a sequence and gives 0.
  const std::size_t length = lead < 0x80U           ? 1
                             : (lead >> 5) == 0x6U  ? 2
                             : (lead >> 4) == 0xEU  ? 3
                             : (lead >> 3) == 0x1EU ? 4
                                                    : 0;
  if (length == 0 || at + length > text.size()) return {0x110000, 1};
  // The shifted mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // E2 82 AC the lead leaves 2, the next byte makes 0x82, and the last makes 0x20AC, the euro
  // sign.
  char32_t value = length == 1 ? lead : lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80U) return {0x110000, 1};
    value = (value << 6) | (next & 0x3FU);
  }
  return {value, length};
}

// Both ends of a range belong to it.
bool InRanges(char32_t value, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [value](const auto& range) {
    return value >= range.first && value <= range.second;
  });
}

// The terminal columns of one code point: 0 for combining and zero-width characters, 2 for East
// Asian wide characters and emoji in the ranges below, 1 for the rest. An "e" followed by U+0301
// thus takes one column, and U+4E2D takes two.
std::size_t CodePointWidth(char32_t value) {
  if (InRanges(value, {{0x0300, 0x036F},
                       {0x0483, 0x0489},
                       {0x0591, 0x05BD},
                       {0x0610, 0x061A},
                       {0x064B, 0x065F},
                       {0x200B, 0x200F},
                       {0x20D0, 0x20FF},
                       {0xFE00, 0xFE0F},
                       {0xFE20, 0xFE2F},
                       {0x1AB0, 0x1AFF},
                       {0x1DC0, 0x1DFF}})) {
    return 0;
  }
  if (InRanges(value, {{0x1100, 0x115F},
                       {0x2E80, 0x303E},
                       {0x3041, 0x33FF},
                       {0x3400, 0x4DBF},
                       {0x4E00, 0x9FFF},
                       {0xA000, 0xA4CF},
                       {0xAC00, 0xD7A3},
                       {0xF900, 0xFAFF},
                       {0xFE30, 0xFE4F},
                       {0xFF00, 0xFF60},
                       {0xFFE0, 0xFFE6},
                       {0x1F300, 0x1F64F},
                       {0x1F900, 0x1F9FF},
                       {0x20000, 0x2FFFD},
                       {0x30000, 0x3FFFD}})) {
    return 2;
  }
  return 1;
}

std::vector<InterfacePtr<IField>> Fields(IDataSet& rows) {
  std::vector<InterfacePtr<IField>> fields;
  fields.reserve(static_cast<std::size_t>(rows.GetFieldCount()));
  for (std::int32_t i = 0; i < rows.GetFieldCount(); ++i) fields.push_back(rows.GetField(i));
  return fields;
}

// Column widths depend on every cell, so a first pass collects the texts and widths and a second
// one writes. Memory grows with the result, and progress advances only in the second pass.
void WriteTable(IDataSet& rows, const TOutputStyle& style, std::ostream& out,
                TProgressBar& progress) {
  const auto fields = Fields(rows);
  const std::string nullText = TableText(style.NullText.value_or("NULL"));
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> widths;
  std::vector<bool> rightAligned;
  for (const auto& field : fields) {
    // Without a header the names are not printed, so they must not widen the columns.
    widths.push_back(style.Header ? DisplayWidth(TableText(field->GetFieldName())) : 0);
    rightAligned.push_back(IsInteger(field->GetDataType()) || IsFloat(field->GetDataType()));
  }
  for (rows.First(); !rows.Eof(); rows.Next()) {
    auto& row = cells.emplace_back();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto text = CellText(*fields[i]);
      row.push_back(text ? TableText(*text) : nullText);
      // Measured on the escaped text, which is what gets printed; a tab counts as the two
      // characters \t.
      widths[i] = std::max(widths[i], DisplayWidth(row.back()));
    }
  }
  const auto line = [&](const std::vector<std::string>& values, bool header) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The subtraction is unsigned and must not go below zero. It holds because each printed
      // value took part in the maximum, and names are printed only when the widths started from
      // them.
      const std::string padding(widths[i] - DisplayWidth(values[i]), ' ');
      if (i > 0) out << " | ";
      if (rightAligned[i] && !header) {
        out << padding << values[i];
      } else if (i + 1 < values.size()) {
        // The last column gets no padding when aligned left, so such lines carry no added blanks
        // at their end.
        out << values[i] << padding;
      } else {
        out << values[i];
      }
    }
    out << "\n";
  };
  if (style.Header) {
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const auto& field : fields) names.push_back(TableText(field->GetFieldName()));
    line(names, true);
    // The joint "-+-" is as wide as " | ", which puts the plus signs under the bars.
    for (std::size_t i = 0; i < widths.size(); ++i)
      out << (i > 0 ? "-+-" : "") << std::string(widths[i], '-');
    out << "\n";
  }
  for (const auto& row : cells) {
    line(row, false);
    progress.Advance();
  }
  out << "(" << cells.size() << (cells.size() == 1 ? " row)\n" : " rows)\n");
}

// A CSV field: quoted where it holds a separator, a quote or a line end, where a blank begins
// or ends it, and where it is empty (so that it is no NULL).
std::string CsvField(const std::string& text) {
  // The empty test also guards front() and back(). Quotes inside are doubled below, so say "hi"
  // becomes "say ""hi""".
  const bool quote = text.empty() || text.find_first_of(",\"\r\n") != std::string::npos ||
                     text.front() == ' ' || text.back() == ' ';
  if (!quote) return text;
  std::string quoted = "\"";
  for (const char byte : text) {
    if (byte == '"') quoted += '"';
    quoted += byte;
  }
  return quoted + "\"";
}

// CSV or TSV, one line per row as it is read.
void WriteSeparated(IDataSet& rows, const TOutputStyle& style, std::ostream& out,
                    TProgressBar& progress) {
  const bool csv = style.Format == TOutputFormat::Csv;
  const char separator = csv ? ',' : '\t';
  const char* lineEnd = csv ? "\r\n" : "\n";
  const auto field = [csv](const std::string& text) {
    return csv ? CsvField(text) : Escaped(text, true);
  };
  // A chosen NULL text is escaped like a cell. The TSV default \N is left as it is, and stays
  // distinct from a cell holding those two characters, which is written \\N.
  const std::string nullText = style.NullText ? field(*style.NullText) : csv ? "" : "\\N";
  const auto fields = Fields(rows);
  if (style.Header) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out << separator;
      out << field(fields[i]->GetFieldName());
    }
    out << lineEnd;
  }
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out << separator;
      const auto text = CellText(*fields[i]);
      out << (text ? field(*text) : nullText);
    }
    out << lineEnd;
    progress.Advance();
  }
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw
// in the middle of the output. Other non-ASCII text stays unescaped.
std::string JsonString(const std::string& text) {
  return nlohmann::ordered_json(text).dump(-1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonValue(IField& field) {
  if (field.GetIsNull()) return "null";
  const TFieldType type = field.GetDataType();
  if (type == TFieldType::ftBit) return field.GetAsBoolean() ? "true" : "false";
  if (IsInteger(type)) return std::to_string(field.GetValue().AsInt64());
  if (IsFloat(type)) {
    const double value = field.GetAsFloat();
    // JSON has no number for NaN or infinity, so these become null.
    return std::isfinite(value) ? ShortestText(value) : "null";
  }
  // The cell is not NULL here, so CellText has a value; binary cells become strings such as
  // "0xab".
  return JsonString(*CellText(field));
}

// The objects are put together by hand, so rows need not be collected, and columns that share a
// name are all written.
void WriteJson(IDataSet& rows, std::ostream& out, TProgressBar& progress) {
  const auto fields = Fields(rows);
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const auto& field : fields) names.push_back(JsonString(field->GetFieldName()));
  out << "[";
  bool first = true;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    // The comma goes before each row but the first, as the end is not known in advance; no rows at
    // all give "[]".
    out << (first ? "\n  {" : ",\n  {");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out << (i > 0 ? "," : "") << names[i] << ":" << JsonValue(*fields[i]);
    }
    out << "}";
    first = false;
    progress.Advance();
  }
  out << (first ? "]\n" : "\n]\n");
}

void WriteLines(IDataSet& rows, const TOutputStyle& style, std::ostream& out,
                TProgressBar& progress) {
  const auto fields = Fields(rows);
  std::vector<std::string> names;
  std::size_t width = 0;
  for (const auto& field : fields) {
    names.push_back(TableText(field->GetFieldName()));
    width = std::max(width, DisplayWidth(names.back()));
  }
  const std::string nullText = TableText(style.NullText.value_or("NULL"));
  bool first = true;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (!first) out << "\n";
    first = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto text = CellText(*fields[i]);
      // Names are aligned right to the widest one, so that the equals signs line up: with "id" and
      // "name", id gets two blanks in front.
      out << std::string(width - DisplayWidth(names[i]), ' ') << names[i] << " = "
          << (text ? TableText(*text) : nullText) << "\n";
    }
    progress.Advance();
  }
}

}  // namespace

// The order must be that of TOutputFormat's values, because ParseOutputFormat turns a position in
// this list into the enum by a cast.
const std::vector<std::string>& OutputFormatNames() {
  static const std::vector<std::string> names{"table", "csv", "json", "xml", "tsv", "line"};
  return names;
}

// Names match exactly, case included; an unknown or empty one gives nullopt.
std::optional<TOutputFormat> ParseOutputFormat(const std::string& name) {
  const auto& names = OutputFormatNames();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<TOutputFormat>(found - names.begin());
}

// No name given means a table for a person at a terminal and CSV for a pipe or a file.
TOutputFormat ChosenOutputFormat(const std::string& name) {
  if (name.empty()) {
    return platform::IsTerminal(platform::TStandardStream::Output) ? TOutputFormat::Table
                                                                   : TOutputFormat::Csv;
  }
  return *ParseOutputFormat(name);  // the option's check admits only known names
}

void FlushStandardOutput() {
  // Flushing brings out errors of buffered text, such as a full disk. The stream keeps its error
  // state, so a write that failed earlier is noticed here too.
  std::cout.flush();
  if (!std::cout) throw TToolError(kExitDataError, "cannot write the result to standard output");
}

std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const TCodePoint point = DecodeAt(text, at);
    // A byte that could not be decoded counts as one column.
    width += point.Value > 0x10FFFF ? 1 : CodePointWidth(point.Value);
    at += point.Length;
  }
  return width;
}

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 stays "0.1". That takes at most 24 characters, so the buffer is enough
// and the result code needs no test.
std::string ShortestText(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  // to_chars writes no terminating zero, so the end comes from its pointer.
  return {text.data(), result.ptr};
}

// Does not flush; for standard output the caller does that with FlushStandardOutput. The header
// and NULL settings of style have no effect on JSON and XML.
void WriteDataSet(IDataSet& rows, const TOutputStyle& style, std::ostream& out,
                  TProgressBar& progress) {
  switch (style.Format) {
    case TOutputFormat::Table:
      WriteTable(rows, style, out, progress);
      break;
    case TOutputFormat::Csv:
    case TOutputFormat::Tsv:
      WriteSeparated(rows, style, out, progress);
      break;
    case TOutputFormat::Json:
      WriteJson(rows, out, progress);
      break;
    case TOutputFormat::Line:
      WriteLines(rows, style, out, progress);
      break;
    case TOutputFormat::Xml:
      out << PacketOf(*ClientDataSetOf(rows), TPacketForm::Xml) << "\n";
      // The packet is made in one piece, so progress moves once, by the whole record count.
      progress.Advance(rows.GetRecordCount());
      break;
  }
}

}  // namespace tamsora::tool
