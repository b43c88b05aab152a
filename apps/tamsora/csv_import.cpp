#include "csv_import.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "csv_reader.h"
#include "progress_bar.h"
#include "run_in_transaction.h"
#include "sql_text.h"
#include "tamsora/args.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/variant.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

// The statements of the import for the header's names: the table's creation and the insert.
struct TCsvStatements {
  std::string Create;
  std::string Insert;
};

TCsvStatements StatementsFor(IDataProvider& provider, const std::string& table,
                             const std::vector<TCsvField>& header) {
  const bool server = DialectOf(provider) == TSQLDialect::PostgreSQL;
  const std::string quotedTable = QuotedIdentifier(table);
  std::string columns;
  std::string definitions;
  std::string parameters;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = QuotedIdentifier(header[i].Text);
    columns += (i > 0 ? ", " : "") + name;
    definitions += (i > 0 ? ", " : "") + name + (server ? " text" : "");
    parameters += (i > 0 ? ", " : "") + (server ? "$" + std::to_string(i + 1) : std::string("?"));
  }
  return {"create table " + quotedTable + " (" + definitions + ")",
          "insert into " + quotedTable + " (" + columns + ") values (" + parameters + ")"};
}

}  // namespace

std::int64_t ImportCsv(IDataProvider& provider, const TCsvImport& import) {
  std::ifstream file;
  if (import.InputFile != "-") {
    file.open(import.InputFile, std::ios::binary);
    if (!file) throw TToolError(kExitUsageError, "cannot open \"" + import.InputFile + "\"");
  }
  std::istream& in = import.InputFile == "-" ? std::cin : file;
  TCsvReader reader(in);
  std::vector<TCsvField> header;
  if (!reader.Next(header)) {
    throw TToolError(kExitDataError, import.InputFile + ": no header line (nothing was imported)");
  }
  const TCsvStatements statements = StatementsFor(provider, import.Table, header);
  // One record's values, and the arguments that refer to them (replaced in place).
  std::vector<Variant> values(header.size());
  const std::vector<TVarRec> arguments(values.begin(), values.end());
  TProgressBar progress("rows", 0, TProgressBar::ShouldShow(import.Quiet));
  std::int64_t imported = 0;
  RunInTransaction(provider, TTransactionEnd::Commit, [&] {
    if (import.Create) provider.ExecSQL(statements.Create);
    std::vector<TCsvField> record;
    while (reader.Next(record)) {
      if (record.size() != header.size()) {
        throw TToolError(kExitDataError,
                         "CSV line " + std::to_string(reader.RecordLine()) + ": " +
                             std::to_string(record.size()) + " fields where the header has " +
                             std::to_string(header.size()) + " (nothing was imported)");
      }
      for (std::size_t i = 0; i < record.size(); ++i) {
        const TCsvField& field = record[i];
        const bool null = !field.Quoted &&
                          (import.NullText ? field.Text == *import.NullText : field.Text.empty());
        values[i] = null ? Variant::Null() : Variant(field.Text);
      }
      provider.ExecSQL(statements.Insert, arguments);
      ++imported;
      progress.Advance();
    }
  });
  return imported;
}

}  // namespace tamsora::tool
