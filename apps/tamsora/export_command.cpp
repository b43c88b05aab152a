// tamsora export: the rows of a table or of a query on a configured provider into a data packet
// file, XML or binary. The file is written whole or not at all.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "data_packet.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "runtime/ascii_case.h"
#include "sql_text.h"
#include "statement_input.h"

namespace tamsora::tool {

namespace {

struct TExportOptions {
  TProviderOptions Provider;
  std::string Table;
  std::string Query;
  std::string OutputFile;
  bool Binary = false;
  bool Quiet = false;
};

// Binary when asked for, or when the file name ends in ".bin"; XML otherwise.
TPacketForm ChosenForm(const TExportOptions& options) {
  const std::string suffix = ".bin";
  const std::string& file = options.OutputFile;
  const bool binaryName = file.size() >= suffix.size() &&
                          file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
  return options.Binary || binaryName ? TPacketForm::Binary : TPacketForm::Xml;
}

// Where the rows come from: the statement that reads them and the FROM clause that reads them
// again, in the same order, for their NULL flags, as kRowsAlias. A table is read without an
// index, so that both statements walk it in its own order.
struct TRowSource {
  std::string Rows;
  std::string From;
};

constexpr const char* kRowsAlias = "exported_rows";

TRowSource RowSourceOf(const TExportOptions& options) {
  if (options.Table.empty() == options.Query.empty()) {
    throw TToolError(kExitUsageError, "export needs either --table or --query (not both)");
  }
  if (!options.Table.empty()) {
    const std::string table = QuotedIdentifier(options.Table);
    return {"select * from " + table + " not indexed",
            table + " as " + kRowsAlias + " not indexed"};
  }
  std::string query = StatementText(options.Query);
  query.erase(query.find_last_not_of(" \t\r\n;") + 1);
  return {query, "(\n" + query + "\n) as " + kRowsAlias};
}

// A query result reads NULL as 0, "" or no bytes. The NULLs are read apart, as one text of
// '0' and '1' per row (a column of at most kFlagsPerColumn fields each, to keep the expressions
// shallow), and set in clientDataSet, made from rows. The columns are named as rows names them,
// qualified, so that a name that does not resolve is an error (never a string).
constexpr std::int32_t kFlagsPerColumn = 100;

void RestoreNulls(IDataProvider& provider, const TRowSource& source, IDataSet& rows,
                  IDataSet& clientDataSet, TProgressBar& progress) {
  const std::int32_t fieldCount = rows.GetFieldCount();
  std::vector<std::string> names;
  std::string flags;
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    const std::string name = rows.GetField(i)->GetFieldName();
    for (const auto& seen : names) {
      if (runtime::SameTextAscii(seen, name)) {
        throw TToolError(kExitUsageError, "the query's columns need distinct names (\"" + name +
                                              "\" repeats; give each column its own AS name)");
      }
    }
    names.push_back(name);
    if (i > 0) flags += i % kFlagsPerColumn == 0 ? ", " : " || ";
    flags += std::string("(") + kRowsAlias + "." + QuotedIdentifier(name) + " is null)";
  }
  InterfacePtr<IDataSet> nulls = provider.OpenSQL("select " + flags + " from " + source.From);
  if (nulls->GetRecordCount() != clientDataSet.GetRecordCount()) {
    throw TToolError(kExitDataError, "the rows changed while they were read; run export again");
  }
  std::vector<InterfacePtr<IField>> flagFields;
  for (std::int32_t i = 0; i < nulls->GetFieldCount(); ++i)
    flagFields.push_back(nulls->GetField(i));
  std::vector<InterfacePtr<IField>> fields;
  for (std::int32_t i = 0; i < fieldCount; ++i) fields.push_back(clientDataSet.GetField(i));
  clientDataSet.First();
  for (nulls->First(); !nulls->Eof(); nulls->Next()) {
    std::string row;
    for (const auto& field : flagFields) row += field->GetAsString();
    for (std::size_t i = 0; i < fields.size() && i < row.size(); ++i) {
      if (row[i] == '1') fields[i]->SetValue(Variant::Null());
    }
    clientDataSet.Next();
    progress.Advance();
  }
}

int RunExport(const TExportOptions& options) {
  const TRowSource source = RowSourceOf(options);
  const TPacketForm form = ChosenForm(options);
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      // One transaction: both statements see the same rows. It is rolled back in the end, so
      // that an export never changes the database, whatever its query does.
      provider.BeginTransaction();
      try {
        InterfacePtr<IDataSet> rows = provider.OpenSQL(source.Rows);
        if (rows->GetFieldCount() == 0) {
          throw TToolError(kExitDataError,
                           "the query returns no columns (export needs a query "
                           "that returns rows, such as a SELECT)");
        }
        TProgressBar progress("rows", rows->GetRecordCount(),
                              TProgressBar::ShouldShow(options.Quiet));
        InterfacePtr<IDataSet> clientDataSet = ClientDataSetOf(*rows);
        RestoreNulls(provider, source, *rows, *clientDataSet, progress);
        rows.Reset();
        provider.RollbackTransaction();
        WritePacketFile(options.OutputFile, PacketOf(*clientDataSet, form));
      } catch (...) {
        if (provider.InTransaction()) provider.RollbackTransaction();
        throw;
      }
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
  AddProviderOptions(*command, options->Provider);
  command->add_option("-t,--table", options->Table, "the table whose rows are written");
  command->add_option("--query", options->Query,
                      "a query whose rows are written (\"-\": read it from standard input)");
  command->add_option("-o,--output", options->OutputFile, "the packet file to write")->required();
  command->add_flag("--binary", options->Binary,
                    "write a binary packet (also when --output ends in .bin; default: XML)");
  command->add_flag("-q,--quiet", options->Quiet, "no progress on stderr");
  command->callback([options, &exitCode] { exitCode = RunExport(*options); });
}

}  // namespace tamsora::tool
