// tamsora import: the rows of a data packet file (XML or binary, told by its content), or of a
// CSV file (csv_import.h), into a table of a configured provider, by column name, in one
// transaction: all rows or none. A provider with a bulk load (IBulkLoad) takes them in one load;
// the others one bound INSERT per row.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "csv_import.h"
#include "data_packet.h"
#include "database_file_start.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "run_in_transaction.h"
#include "runtime/ascii_case.h"
#include "sql_text.h"
#include "table_rows.h"
#include "tamsora/args.h"
#include "tamsora/variant.h"

namespace tamsora::tool {

namespace {

struct TImportOptions {
  TProviderOptions Provider;
  std::string Table;
  std::string InputFile;
  std::int32_t Attempts = 1;
  std::string Format = "packet";
  bool Create = false;
  std::optional<std::string> NullText;
};

// The table's names of the packet's fields, in the packet's order: each field checked to be a
// column of the table (names compared ignoring ASCII case, as SQLite compares them).
std::vector<std::string> ColumnsOf(IDataProvider& provider, const std::string& table,
                                   IDataSet& packet) {
  InterfacePtr<IDataSet> columns =
      provider.OpenSQL("select * from " + QuotedIdentifier(table) + " limit 0");
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < packet.GetFieldCount(); ++i) {
    const std::string name = packet.GetField(i)->GetFieldName();
    std::int32_t c = 0;
    while (c < columns->GetFieldCount() &&
           !runtime::SameTextAscii(columns->GetField(c)->GetFieldName(), name)) {
      ++c;
    }
    if (c == columns->GetFieldCount()) {
      throw TToolError(kExitDataError, "the packet's field \"" + name +
                                           "\" is no column of table \"" + table +
                                           "\" (nothing was imported)");
    }
    names.push_back(columns->GetField(c)->GetFieldName());
  }
  return names;
}

// The current value of field as the argument bound to its parameter: NULL; integers and
// Booleans as integers; floats as doubles; binary values as blobs; everything else as text
// (every byte of it, a NUL included).
Variant ArgumentOf(IField& field) {
  if (field.GetIsNull()) return Variant::Null();
  switch (field.GetDataType()) {
    case TFieldType::ftBit:
      return Variant(field.GetAsBoolean());
    case TFieldType::ftSmallInt:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt:
      return Variant(field.GetValue().AsInt64());
    case TFieldType::ftFloat:
    case TFieldType::ftMoney:
    case TFieldType::ftSmallMoney:
    case TFieldType::ftNumeric:
      return Variant(field.GetAsFloat());
    case TFieldType::ftBinary:
    case TFieldType::ftfixedVarBinary:
    case TFieldType::ftVarBinary: {
      const std::string bytes = field.GetAsString();
      return Variant::ByteArray({bytes.begin(), bytes.end()});
    }
    default:
      return Variant(field.GetAsString());
  }
}

int RunImport(const TImportOptions& options) {
  if (options.Format == "csv") {
    RunOnProvider(options.Provider, [&](IDataProvider& provider) {
      (void)ImportCsv(provider, {.InputFile = options.InputFile,
                                 .Table = options.Table,
                                 .Create = options.Create,
                                 .NullText = options.NullText,
                                 .Quiet = options.Provider.Quiet});
    });
    return kExitOk;
  }
  if (options.Create || options.NullText) {
    throw TToolError(kExitUsageError, "--create and --null need --format csv");
  }
  std::string bytes = ReadPacketFile(options.InputFile);
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    InterfacePtr<IDataSet> packet = LoadPacket(std::move(bytes));
    const std::vector<std::string> columns = ColumnsOf(provider, options.Table, *packet);
    std::vector<InterfacePtr<IField>> fields;
    fields.reserve(static_cast<std::size_t>(packet->GetFieldCount()));
    for (std::int32_t i = 0; i < packet->GetFieldCount(); ++i) {
      fields.push_back(packet->GetField(i));
    }
    // One row's values, and the arguments that refer to them (the values are replaced in
    // place, so the arguments stay valid from row to row).
    std::vector<Variant> values(fields.size());
    const std::vector<TVarRec> arguments(values.begin(), values.end());
    TProgressBar progress("rows", packet->GetRecordCount(),
                          TProgressBar::ShouldShow(options.Provider.Quiet));
    const auto insertAll = [&] {
      WriteTableRows(provider, options.Table, columns, [&](const TRowWrite& write) {
        for (packet->First(); !packet->Eof(); packet->Next()) {
          for (std::size_t i = 0; i < fields.size(); ++i) values[i] = ArgumentOf(*fields[i]);
          write(arguments);
          progress.Advance();
        }
      });
    };
    RunInTransaction(provider, TTransactionEnd::Commit, insertAll, options.Attempts);
  });
  return kExitOk;
}

}  // namespace

void AddImportCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TImportOptions>();
  CLI::App* command = tool.add_subcommand(
      "import", "Insert the rows of a data packet file into a table, all or none");
  AddProviderOrDatabaseOptions(*command, options->Provider);
  command
      ->add_option("-t,--table", options->Table,
                   "the table that takes the rows (it exists, or --create makes it)")
      ->required();
  command
      ->add_option("-i,--input", options->InputFile,
                   "the packet file (XML or binary, told by its content) or CSV file (\"-\": "
                   "standard input)")
      ->required();
  command->add_option("--format", options->Format, "what the input is: a data packet, or CSV")
      ->check(CLI::IsMember({"packet", "csv"}))
      ->capture_default_str();
  command->add_flag("--create", options->Create,
                    "csv: make the table first, its columns named by the header line");
  command->add_option("--null", options->NullText,
                      "csv: the unquoted field that stands for NULL (default: an empty one)");
  command->add_flag("-q,--quiet", options->Provider.Quiet, "no progress or notes on stderr");
  AddAttemptsOption(*command, options->Attempts);
  command->callback([options, &exitCode] {
    TakeDatabaseArgument(options->Provider);
    exitCode = RunImport(*options);
  });
}

}  // namespace tamsora::tool
