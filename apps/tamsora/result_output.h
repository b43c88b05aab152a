// Writing a data set in the tool's output formats: an aligned table for people (control
// characters shown as \n, \r, \t or ?, so that every row stays one line; numbers right-aligned;
// columns aligned by display width, a wide character taking two columns; NULL shown by a marker,
// "NULL" by default, so that it never looks like an empty text), CSV (RFC 4180, header line
// first; NULL as an empty unquoted field, an empty text as ""), TSV (tab-separated, backslash,
// tab and line ends escaped as \\, \t, \n, \r; NULL as \N), JSON (an array with one object per
// row, members in column order, numbers and Booleans typed, NULL as null), lines (each row as
// "column = value" lines, rows apart by a blank line). Binary values are written as 0x followed
// by hex digits in every format, and a floating-point value as the shortest text that reads back
// as the same double, the same in every format. The data set is walked from its first record.
// XML is the result's XML data packet, made by the module's client dataset (the module must be
// loaded: see data_packet.h). Used by one thread.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tamsora/data_set.h"

namespace tamsora::tool {

class TProgressBar;

enum class TOutputFormat { Table, Csv, Json, Xml, Tsv, Line };

// How rows are written.
struct TOutputStyle {
  TOutputFormat Format = TOutputFormat::Table;
  // A header line with the column names (table, CSV, TSV).
  bool Header = true;
  // The text that stands for NULL in table, CSV, TSV and line output; nothing for the format's
  // default.
  std::optional<std::string> NullText;
};

// The names of the formats, in the order of TOutputFormat (what --format accepts).
[[nodiscard]] const std::vector<std::string>& OutputFormatNames();
// The format called name; nothing for an unknown name.
[[nodiscard]] std::optional<TOutputFormat> ParseOutputFormat(const std::string& name);

// The format called name; "" for the default: Table when standard output is a terminal, Csv
// otherwise. name must be "" or one of OutputFormatNames().
[[nodiscard]] TOutputFormat ChosenOutputFormat(const std::string& name);

// Writes every row of rows to out, advancing progress by one per row written.
void WriteDataSet(IDataSet& rows, const TOutputStyle& style, std::ostream& out,
                  TProgressBar& progress);

// The number of terminal columns text (UTF-8) takes: two for a wide (East Asian) character,
// none for a combining mark, one for any other character (and for each byte that is no UTF-8).
[[nodiscard]] std::size_t DisplayWidth(const std::string& text);

// value as the shortest text that reads back as the same double.
[[nodiscard]] std::string ShortestText(double value);

// Flushes standard output; TToolError (data) when what was written did not reach it.
void FlushStandardOutput();

}  // namespace tamsora::tool
