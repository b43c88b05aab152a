// tamsora import: the rows of a data packet file (XML or binary, told by its content) into an
// existing table of a configured provider, by column name, in one transaction: all rows or none.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "data_packet.h"
#include "database_file_start.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "run_in_transaction.h"
#include "runtime/ascii_case.h"
#include "sql_text.h"
#include "tamsora/args.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/variant.h"

namespace tamsora::tool {

namespace {

struct TImportOptions {
  TProviderOptions Provider;
  std::string Table;
  std::string InputFile;
  std::int32_t Attempts = 1;
};

// "insert into "T" ("a", "b") values (?, ?)" ($1, $2 in the server's dialect): the packet's
// fields, each checked to be a column of the table (names compared ignoring ASCII case, as
// SQLite compares them), with one parameter each. One text for every row: the provider prepares
// it once.
std::string InsertStatement(IDataProvider& provider, const std::string& table, IDataSet& packet) {
  const std::string quotedTable = QuotedIdentifier(table);
  InterfacePtr<IDataSet> columns = provider.OpenSQL("select * from " + quotedTable + " limit 0");
  std::string head = "insert into " + quotedTable + " (";
  std::string parameters;
  const bool numbered = DialectOf(provider) == TSQLDialect::PostgreSQL;
  for (std::int32_t i = 0; i < packet.GetFieldCount(); ++i) {
    const std::string name = packet.GetField(i)->GetFieldName();
    bool found = false;
    for (std::int32_t c = 0; c < columns->GetFieldCount() && !found; ++c) {
      found = runtime::SameTextAscii(columns->GetField(c)->GetFieldName(), name);
    }
    if (!found) {
      throw TToolError(kExitDataError, "the packet's field \"" + name +
                                           "\" is no column of table \"" + table +
                                           "\" (nothing was imported)");
    }
    head += (i > 0 ? ", " : "") + QuotedIdentifier(name);
    parameters += i > 0 ? ", " : "";
    parameters += numbered ? "$" + std::to_string(i + 1) : "?";
  }
  return head + ") values (" + parameters + ")";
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
  std::string bytes = ReadPacketFile(options.InputFile);
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      InterfacePtr<IDataSet> packet = LoadPacket(std::move(bytes));
      const std::string insert = InsertStatement(provider, options.Table, *packet);
      std::vector<InterfacePtr<IField>> fields;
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
        for (packet->First(); !packet->Eof(); packet->Next()) {
          for (std::size_t i = 0; i < fields.size(); ++i) values[i] = ArgumentOf(*fields[i]);
          provider.ExecSQL(insert, arguments);
          progress.Advance();
        }
      };
      RunInTransaction(provider, TTransactionEnd::Commit, insertAll, options.Attempts);
    });
  }
  if (failure) throw *failure;
  return kExitOk;
}

}  // namespace

void AddImportCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TImportOptions>();
  CLI::App* command = tool.add_subcommand(
      "import", "Insert the rows of a data packet file into a table, all or none");
  AddProviderOrDatabaseOptions(*command, options->Provider);
  command->add_option("-t,--table", options->Table, "the existing table that takes the rows")
      ->required();
  command
      ->add_option("-i,--input", options->InputFile,
                   "the packet file (XML or binary, told by its content)")
      ->required()
      ->check(CLI::ExistingFile);
  command->add_flag("-q,--quiet", options->Provider.Quiet, "no progress or notes on stderr");
  AddAttemptsOption(*command, options->Attempts);
  command->callback([options, &exitCode] {
    TakeDatabaseArgument(options->Provider);
    exitCode = RunImport(*options);
  });
}

}  // namespace tamsora::tool
