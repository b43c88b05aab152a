// tamsora export: the rows of a table or of a query on a configured provider into a data packet
// file, XML or binary. A regular file is written whole or not at all (data_packet.h); standard
// output, a pipe or a device is written in place.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "data_packet.h"
#include "database_file_start.h"
#include "output_file_stream.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "result_output.h"
#include "run_in_transaction.h"
#include "runtime/ascii_case.h"
#include "sql_text.h"
#include "statement_input.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::tool {

namespace {

struct TExportOptions {
  TProviderOptions Provider;
  std::string Table;
  std::string Query;
  std::string OutputFile;
  bool Binary = false;
  std::string Format = "packet";
  TOutputStyle Csv{.Format = TOutputFormat::Csv, .Header = true, .NullText = {}};
};

// Binary when asked for, or when the file name ends in ".bin"; XML otherwise.
TPacketForm ChosenForm(const TExportOptions& options) {
  const std::string suffix = ".bin";
  const std::string& file = options.OutputFile;
  const bool binaryName = file.size() >= suffix.size() &&
                          file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
  return options.Binary || binaryName ? TPacketForm::Binary : TPacketForm::Xml;
}

// The statement that reads the rows: the query as given, or every row of the table; in SQLite's
// dialect in the table's own order (no index, which could give another order, is used).
std::string RowsStatement(const TExportOptions& options, const std::string& query,
                          TSQLDialect dialect) {
  if (options.Table.empty()) return query;
  return "select * from " + QuotedIdentifier(options.Table) +
         (dialect == TSQLDialect::SQLite ? " not indexed" : "");
}

// The packet's fields are what import matches with the table's columns by name, and the client
// dataset would rename a repeated name: refuses repeats (ASCII case ignored) instead.
void RefuseRepeatedNames(IDataSet& rows) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < rows.GetFieldCount(); ++i) {
    std::string name = rows.GetField(i)->GetFieldName();
    for (const auto& seen : names) {
      if (runtime::SameTextAscii(seen, name)) {
        throw TToolError(kExitUsageError, "the query's columns need distinct names (\"" + name +
                                              "\" repeats; give each column its own AS name)");
      }
    }
    names.push_back(std::move(name));
  }
}

int RunExport(const TExportOptions& options) {
  if (options.Table.empty() == options.Query.empty()) {
    throw TToolError(kExitUsageError, "export needs either --table or --query (not both)");
  }
  const std::string query = options.Query.empty() ? std::string() : StatementText(options.Query);
  const TPacketForm form = ChosenForm(options);
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      // Rolled back in the end, so that an export never changes the database, whatever its
      // query does.
      InterfacePtr<IDataSet> clientDataSet;
      RunInTransaction(provider, TTransactionEnd::Rollback, [&] {
        InterfacePtr<IDataSet> rows =
            provider.OpenSQL(RowsStatement(options, query, DialectOf(provider)));
        if (rows->GetFieldCount() == 0) {
          throw TToolError(kExitDataError,
                           "the query returns no columns (export needs a query "
                           "that returns rows, such as a SELECT)");
        }
        const std::int32_t rowCount = rows->GetRecordCount();
        TProgressBar progress("rows", rowCount, TProgressBar::ShouldShow(options.Provider.Quiet));
        if (options.Format == "csv") {
          TOutputFileStream out(options.OutputFile, session.WrittenFileAccess());
          WriteDataSet(*rows, options.Csv, out, progress);
          out.Commit();
          return;
        }
        RefuseRepeatedNames(*rows);
        // The result tells SQL NULLs apart, and the client dataset keeps them as NULLs.
        clientDataSet = ClientDataSetOf(*rows);
        progress.Advance(rowCount);
      });
      if (!clientDataSet) return;  // written as CSV
      // A packet of an encrypted database is as secret as the database.
      WritePacketFile(options.OutputFile, PacketOf(*clientDataSet, form),
                      session.WrittenFileAccess());
    });
  }
  if (failure) throw *failure;
  return kExitOk;
}

}  // namespace

void AddExportCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TExportOptions>();
  CLI::App* command =
      tool.add_subcommand("export", "Write the rows of a table or a query to a data packet file");
  AddProviderOrDatabaseOptions(*command, options->Provider);
  command->add_option("-t,--table", options->Table, "the table whose rows are written");
  command->add_option("--query", options->Query,
                      "a query whose rows are written (\"-\": read it from standard input)");
  command
      ->add_option("-o,--output", options->OutputFile,
                   "the packet file to write (\"-\": standard output)")
      ->required();
  command->add_flag("--binary", options->Binary,
                    "write a binary packet (also when --output ends in .bin; default: XML)");
  command->add_option("--format", options->Format, "what to write: a data packet, or CSV")
      ->check(CLI::IsMember({"packet", "csv"}))
      ->capture_default_str();
  command->add_flag(
      "--no-header", [options](std::int64_t) { options->Csv.Header = false; },
      "csv: no line of column names");
  command->add_option("--null", options->Csv.NullText,
                      "csv: the text that stands for NULL (default: an empty unquoted field)");
  command->add_flag("-q,--quiet", options->Provider.Quiet, "no progress or notes on stderr");
  command->callback([options, &exitCode] {
    TakeDatabaseArgument(options->Provider);
    exitCode = RunExport(*options);
  });
}

}  // namespace tamsora::tool
