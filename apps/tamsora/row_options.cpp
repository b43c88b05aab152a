#include "row_options.h"

#include <iostream>

#include "progress_bar.h"
#include "result_output.h"

namespace tamsora::tool {

namespace {

// A whole number of rows: 0 or more.
CLI::Validator ZeroOrMore() {
  return CLI::Validator(
      [](const std::string& value) {
        return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos
                   ? std::string()
                   : "must be 0 or more, not \"" + value + "\"";
      },
      "0 or more");
}

}  // namespace

std::vector<CLI::Option*> AddRowOptions(CLI::App& command, TRowOptions& options) {
  return {
      command
          .add_option("-f,--format", options.Format,
                      "output format (default: table on a terminal, csv otherwise)")
          ->check(CLI::IsMember(OutputFormatNames())),
      command.add_flag("--no-header", options.NoHeader,
                       "no line of column names (table, csv, tsv)"),
      command.add_option("--null", options.NullText,
                         "text that stands for NULL (default: NULL in a table, an empty "
                         "unquoted field in csv, \\N in tsv)"),
      command.add_option("--limit", options.Limit, "at most this many rows")->check(ZeroOrMore()),
      command.add_option("--offset", options.Offset, "skip this many rows first")
          ->check(ZeroOrMore()),
      command.add_flag("-q,--quiet", options.Quiet, "no progress on stderr")};
}

void WriteRows(IDataSet& rows, const TRowOptions& options) {
  if (rows.GetFieldCount() == 0) return;  // a statement that returns no rows, such as an update
  TProgressBar progress("rows", rows.GetRecordCount(), TProgressBar::ShouldShow(options.Quiet));
  WriteDataSet(rows, OutputStyleOf(options), std::cout, progress);
}

TOutputStyle OutputStyleOf(const TRowOptions& options) {
  return {.Format = ChosenOutputFormat(options.Format),
          .Header = !options.NoHeader,
          .NullText = options.NullText};
}

}  // namespace tamsora::tool
