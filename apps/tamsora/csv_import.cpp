/*
 * Copies CSV records into a table as one transaction, a record at a time. The header is read
 * before the transaction begins, so input without one fails before any statement has run. Inside
 * the transaction the optional create statement comes first, since the inserts need the table, and
 * then each record is checked, put into a shared set of values and written. An exception from the
 * reader, the field count check or the database leaves through RunInTransaction, and no count is
 * returned.
 */
#include "csv_import.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "csv_reader.h"
#include "progress_bar.h"
#include "run_in_transaction.h"
#include "sql_text.h"
#include "table_rows.h"
#include "tamsora/args.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/variant.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

// "create table "T" ("a", "b")" for the header's names: columns of no declared type, text on
// the server.
std::string CreateStatement(IDataProvider& provider, const std::string& table,
                            const std::vector<std::string>& columns) {
  const bool server = DialectOf(provider) == TSQLDialect::PostgreSQL;
  std::string definitions;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) definitions += ", ";
    definitions += QuotedIdentifier(columns[i]);
    if (server) definitions += " text";
  }
  return "create table " + QuotedIdentifier(table) + " (" + definitions + ")";
}

}  // namespace

std::int64_t ImportCsv(IDataProvider& provider, const TCsvImport& import) {
  std::ifstream file;
  if (import.InputFile != "-") {
    file.open(import.InputFile, std::ios::binary);
    if (!file) throw TToolError(kExitUsageError, "cannot open \"" + import.InputFile + "\"");
  }
  // Both operands become std::istream lvalues, so nothing is copied; for "-" the file stream stays
  // unopened. The reader keeps a reference to the chosen stream, which is why file is declared
  // outside the branch above.
  std::istream& in = import.InputFile == "-" ? std::cin : file;
  TCsvReader reader(in);
  std::vector<TCsvField> header;
  if (!reader.Next(header)) {
    throw TToolError(kExitDataError, import.InputFile + ": no header line (nothing was imported)");
  }
  std::vector<std::string> columns;
  columns.reserve(header.size());
  for (const TCsvField& name : header) columns.push_back(name.Text);
  // One record's values, and the arguments that refer to them (replaced in place).
  std::vector<Variant> values(header.size());
  // Built once for all records: values must keep its size from here on, as a reallocation would
  // leave these arguments referring to freed elements.
  const std::vector<TVarRec> arguments(values.begin(), values.end());
  TProgressBar progress("rows", 0, TProgressBar::ShouldShow(import.Quiet));
  std::int64_t imported = 0;
  RunInTransaction(provider, TTransactionEnd::Commit, [&] {
    if (import.Create) provider.ExecSQL(CreateStatement(provider, import.Table, columns));
    WriteTableRows(provider, import.Table, columns, [&](const TRowWrite& write) {
      std::vector<TCsvField> record;
      while (reader.Next(record)) {
        // This must come before the loop below, which indexes values by the record's size. A blank
        // line reads as one empty field, so it fails here unless the header has a single column,
        // where it becomes a row.
        if (record.size() != header.size()) {
          throw TToolError(kExitDataError,
                           "CSV line " + std::to_string(reader.RecordLine()) + ": " +
                               std::to_string(record.size()) + " fields where the header has " +
                               std::to_string(header.size()) + " (nothing was imported)");
        }
        for (std::size_t i = 0; i < record.size(); ++i) {
          const TCsvField& field = record[i];
          // With NullText "NA", an unquoted NA is NULL, a quoted "NA" is text, and an empty
          // unquoted field is then empty text rather than NULL.
          const bool null = !field.Quoted &&
                            (import.NullText ? field.Text == *import.NullText : field.Text.empty());
          values[i] = null ? Variant::Null() : Variant(field.Text);
        }
        write(arguments);
        ++imported;
        progress.Advance();
      }
    });
  });
  return imported;
}

}  // namespace tamsora::tool
