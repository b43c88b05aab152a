// Writing a data set in the tool's output formats: an aligned table for people (control
// characters shown as \n, \r, \t or ?, so that every row stays one line), CSV (RFC 4180,
// header line first) and JSON (an array with one object per row, members in column order,
// numbers and Booleans typed, NULL as null). Binary values are written as 0x followed by hex
// digits in every format. The data set is walked from its first record. XML is the result's
// XML data packet, made by the module's client dataset (the module must be loaded: see
// data_packet.h). Used by one thread.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tamsora/data_set.h"

namespace tamsora::tool {

class TProgressBar;

enum class TOutputFormat { Table, Csv, Json, Xml };

// The names of the formats, in the order of TOutputFormat (what --format accepts).
[[nodiscard]] const std::vector<std::string>& OutputFormatNames();
// The format called name; nothing for an unknown name.
[[nodiscard]] std::optional<TOutputFormat> ParseOutputFormat(const std::string& name);

// The format called name; "" for the default: Table when standard output is a terminal, Csv
// otherwise. name must be "" or one of OutputFormatNames().
[[nodiscard]] TOutputFormat ChosenOutputFormat(const std::string& name);

// Writes every row of rows to out, advancing progress by one per row written.
void WriteDataSet(IDataSet& rows, TOutputFormat format, std::ostream& out, TProgressBar& progress);

// Flushes standard output; TToolError (data) when what was written did not reach it.
void FlushStandardOutput();

}  // namespace tamsora::tool
