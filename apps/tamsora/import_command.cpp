// tamsora import: the rows of a data packet file (XML or binary, told by its content) into an
// existing table of a configured provider, by column name, in one transaction: all rows or none.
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

namespace tamsora::tool {

namespace {

struct TImportOptions {
  TProviderOptions Provider;
  std::string Table;
  std::string InputFile;
  bool Quiet = false;
};

// "insert into "T" ("a", "b") values (": the packet's fields, each checked to be a column of
// the table (names compared ignoring ASCII case, as SQLite compares them).
std::string InsertHead(IDataProvider& provider, const std::string& table, IDataSet& packet) {
  const std::string quotedTable = QuotedIdentifier(table);
  InterfacePtr<IDataSet> columns = provider.OpenSQL("select * from " + quotedTable + " limit 0");
  std::string head = "insert into " + quotedTable + " (";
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
  }
  return head + ") values (";
}

int RunImport(const TImportOptions& options) {
  const std::string bytes = ReadPacketFile(options.InputFile);
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      InterfacePtr<IDataSet> packet = LoadPacket(bytes);
      const std::string head = InsertHead(provider, options.Table, *packet);
      std::vector<InterfacePtr<IField>> fields;
      for (std::int32_t i = 0; i < packet->GetFieldCount(); ++i) {
        fields.push_back(packet->GetField(i));
      }
      TProgressBar progress("rows", packet->GetRecordCount(),
                            TProgressBar::ShouldShow(options.Quiet));
      provider.BeginTransaction();
      try {
        std::string sql;
        for (packet->First(); !packet->Eof(); packet->Next()) {
          sql = head;
          for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) sql += ", ";
            sql += SqlLiteral(*fields[i]);
          }
          sql += ")";
          provider.ExecSQL(sql);
          progress.Advance();
        }
        provider.CommitTransaction();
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

void AddImportCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TImportOptions>();
  CLI::App* command = tool.add_subcommand(
      "import", "Insert the rows of a data packet file into a table, all or none");
  AddProviderOptions(*command, options->Provider);
  command->add_option("-t,--table", options->Table, "the existing table that takes the rows")
      ->required();
  command
      ->add_option("-i,--input", options->InputFile,
                   "the packet file (XML or binary, told by its content)")
      ->required()
      ->check(CLI::ExistingFile);
  command->add_flag("-q,--quiet", options->Quiet, "no progress on stderr");
  command->callback([options, &exitCode] { exitCode = RunImport(*options); });
}

}  // namespace tamsora::tool
