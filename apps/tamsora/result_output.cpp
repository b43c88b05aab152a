/*
 * Turns a data set into text on a stream in one of four formats. WriteDataSet picks the writer;
 * the table, CSV and JSON writers fetch the field objects once, then step through the records and
 * read each field's current value, while XML comes whole from the data packet code. CellText is
 * the shared step from a field to text, which each format then escapes or quotes in its own way.
 * Unlike CSV and JSON, the table holds all its cells in memory before writing, because column
 * widths depend on every row.
 */
#include "result_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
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

// Money and numeric types count as floating point here, so JsonValue reads them through GetAsFloat
// as a double and tables align them right.
bool IsFloat(TFieldType type) {
  return type == TFieldType::ftFloat || type == TFieldType::ftMoney ||
         type == TFieldType::ftSmallMoney || type == TFieldType::ftNumeric;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (const char byte : bytes) {
    // char may be signed; without the cast a byte such as 0xAF could be negative and index outside
    // kDigits. As 175 it gives the digits a and f.
    const auto value = static_cast<unsigned char>(byte);
    text += kDigits[value >> 4];
    text += kDigits[value & 0xFU];
  }
  return text;
}

// One cell as text (NULL: nothing).
std::optional<std::string> CellText(IField& field) {
  if (field.GetIsNull()) return std::nullopt;
  std::string text = field.GetAsString();
  return IsBinary(field.GetDataType()) ? Hex(text) : text;
}

// A cell for the table: control characters shown as escapes, so that every row stays one line.
std::string TableText(const std::string& text) {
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
      default:
        // The cast keeps the bytes of multi-byte UTF-8 characters, 0x80 and up, from comparing as
        // negative and turning into question marks.
        shown += static_cast<unsigned char>(byte) < 0x20U ? '?' : byte;
    }
  }
  return shown;
}

// Display width of UTF-8 text: one column per code point.
std::size_t DisplayWidth(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: é is stored as C3 A9
    // and gives width 1.
    return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
  }));
}

std::vector<InterfacePtr<IField>> Fields(IDataSet& rows) {
  std::vector<InterfacePtr<IField>> fields;
  for (std::int32_t i = 0; i < rows.GetFieldCount(); ++i) fields.push_back(rows.GetField(i));
  return fields;
}

void WriteTable(IDataSet& rows, std::ostream& out, TProgressBar& progress) {
  const auto fields = Fields(rows);
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> widths;
  std::vector<bool> rightAligned;
  for (const auto& field : fields) {
    widths.push_back(DisplayWidth(TableText(field->GetFieldName())));
    rightAligned.push_back(IsInteger(field->GetDataType()) || IsFloat(field->GetDataType()));
  }
  for (rows.First(); !rows.Eof(); rows.Next()) {
    auto& row = cells.emplace_back();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      row.push_back(TableText(CellText(*fields[i]).value_or("")));
      widths[i] = std::max(widths[i], DisplayWidth(row.back()));
    }
  }
  const auto line = [&](const std::vector<std::string>& values, bool header) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Cannot wrap below zero: widths[i] is the largest width among the header and all cells of
      // the column.
      const std::string padding(widths[i] - DisplayWidth(values[i]), ' ');
      if (i > 0) out << " | ";
      if (rightAligned[i] && !header) {
        out << padding << values[i];
      } else if (i + 1 < values.size()) {
        out << values[i] << padding;
      } else {
        out << values[i];
      }
    }
    out << "\n";
  };
  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(TableText(field->GetFieldName()));
  line(names, true);
  for (std::size_t i = 0; i < widths.size(); ++i)
    out << (i > 0 ? "-+-" : "") << std::string(widths[i], '-');
  out << "\n";
  for (const auto& row : cells) {
    line(row, false);
    progress.Advance();
  }
  out << "(" << cells.size() << (cells.size() == 1 ? " row)\n" : " rows)\n");
}

std::string CsvField(const std::string& text) {
  // Leading or trailing spaces also force quotes, so that a reader that trims unquoted fields
  // keeps them.
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string quoted = "\"";
  for (const char byte : text) {
    // A quote inside a quoted field is doubled: a"b is written as "a""b".
    if (byte == '"') quoted += '"';
    quoted += byte;
  }
  return quoted + "\"";
}

void WriteCsv(IDataSet& rows, std::ostream& out, TProgressBar& progress) {
  const auto fields = Fields(rows);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out << (i > 0 ? "," : "") << CsvField(fields[i]->GetFieldName());
  }
  out << "\r\n";
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out << (i > 0 ? "," : "") << CsvField(CellText(*fields[i]).value_or(""));
    }
    out << "\r\n";
    progress.Advance();
  }
}

nlohmann::ordered_json JsonValue(IField& field) {
  // Tested first, so the typed reads below have a value and CellText at the end is sure to return
  // text to dereference.
  if (field.GetIsNull()) return nullptr;
  const TFieldType type = field.GetDataType();
  if (type == TFieldType::ftBit) return field.GetAsBoolean();
  if (IsInteger(type)) return field.GetValue().AsInt64();
  if (IsFloat(type)) {
    const double value = field.GetAsFloat();
    // JSON has no notation for infinity or NaN, so these become null.
    if (std::isfinite(value)) return value;
    return nullptr;
  }
  return *CellText(field);
}

void WriteJson(IDataSet& rows, std::ostream& out, TProgressBar& progress) {
  const auto fields = Fields(rows);
  out << "[";
  bool first = true;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (const auto& field : fields) row[field->GetFieldName()] = JsonValue(*field);
    // Indent -1 keeps each row on one line, and the replace handler substitutes U+FFFD for invalid
    // UTF-8 where the default handler would throw.
    out << (first ? "\n  " : ",\n  ")
        << row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    first = false;
    progress.Advance();
  }
  // With no rows the output is [] on one line.
  out << (first ? "]\n" : "\n]\n");
}

}  // namespace

const std::vector<std::string>& OutputFormatNames() {
  static const std::vector<std::string> names{"table", "csv", "json", "xml"};
  return names;
}

std::optional<TOutputFormat> ParseOutputFormat(const std::string& name) {
  const auto& names = OutputFormatNames();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  // The position in the list is the enum value, csv at 1 being Csv, so both must keep the same
  // order.
  return static_cast<TOutputFormat>(found - names.begin());
}

TOutputFormat ChosenOutputFormat(const std::string& name) {
  if (name.empty()) {
    return platform::IsTerminal(platform::TStandardStream::Output) ? TOutputFormat::Table
                                                                   : TOutputFormat::Csv;
  }
  return *ParseOutputFormat(name);  // the option's check admits only known names
}

void FlushStandardOutput() {
  std::cout.flush();
  // The stream keeps its failure state, so this also catches a write that failed before the flush.
  if (!std::cout) throw TToolError(kExitDataError, "cannot write the result to standard output");
}

void WriteDataSet(IDataSet& rows, TOutputFormat format, std::ostream& out, TProgressBar& progress) {
  switch (format) {
    case TOutputFormat::Table:
      WriteTable(rows, out, progress);
      break;
    case TOutputFormat::Csv:
      WriteCsv(rows, out, progress);
      break;
    case TOutputFormat::Json:
      WriteJson(rows, out, progress);
      break;
    case TOutputFormat::Xml:
      out << PacketOf(*ClientDataSetOf(rows), TPacketForm::Xml) << "\n";
      // The packet is written in one piece, so progress jumps by the full record count at the end.
      progress.Advance(rows.GetRecordCount());
      break;
  }
}

}  // namespace tamsora::tool
