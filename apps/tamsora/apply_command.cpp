// tamsora apply: the pending changes of a data packet file (a delta, or a packet with a change
// log; XML or binary, told by its content) written to a table of a configured provider through
// ApplyUpdates: one transaction, and a report of what was written and of each row that failed.
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "clientdata/client_data_set.h"
#include "commands.h"
#include "data_packet.h"
#include "provider_session.h"
#include "services/change_apply.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

struct TApplyOptions {
  TProviderOptions Provider;
  std::string Table;
  std::string InputFile;
  std::int32_t MaxErrors = 0;
  services::TConflictCheck Check = services::TConflictCheck::AllOriginal;
};

const char* KindName(clientdata::TNetChange::TKind kind) {
  switch (kind) {
    case clientdata::TNetChange::TKind::Insert:
      return "insert";
    case clientdata::TNetChange::TKind::Update:
      return "update";
    case clientdata::TNetChange::TKind::Delete:
      return "delete";
  }
  return "";
}

// "(1, 'a', NULL)": values as the report shows them.
std::string ValuesText(const std::vector<Variant>& values) {
  std::string text = "(";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += values[i].IsNull() || values[i].IsEmpty() ? "NULL" : "'" + values[i].AsString() + "'";
  }
  return text + ")";
}

// The report: one line per failed row, then what was written (or that nothing was).
std::string ReportText(const services::TApplyReport& report) {
  std::ostringstream out;
  for (const services::TApplyError& error : report.Errors) {
    out << "failed " << KindName(error.Kind);
    if (error.RecNo > 0) out << " of record " << error.RecNo;
    if (!error.Original.empty()) out << " was " << ValuesText(error.Original);
    if (!error.Current.empty()) out << " now " << ValuesText(error.Current);
    out << ": " << OneLine(error.Reason) << "\n";
  }
  if (report.RolledBack) {
    out << "rolled back: " << report.Errors.size() << " rows failed, nothing was written\n";
  } else {
    out << "applied " << report.Applied << " rows";
    if (!report.Errors.empty()) out << ", " << report.Errors.size() << " failed";
    out << "\n";
  }
  return out.str();
}

int RunApply(const TApplyOptions& options) {
  std::string bytes = ReadPacketFile(options.InputFile);
  clientdata::TClientDataSet dataSet;
  try {
    if (PacketFormOf(bytes) == TPacketForm::Binary) {
      dataSet.SetData({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } else {
      dataSet.SetXMLData(bytes);
    }
  } catch (const std::exception& error) {
    throw TToolError(kExitDataError, options.InputFile + ": " + OneLine(error.what()));
  }
  services::TApplyReport report;
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    report =
        services::ApplyUpdates(dataSet, provider, options.Table, options.MaxErrors, options.Check);
  });
  std::cout << ReportText(report);
  return report.Errors.empty() ? kExitOk : kExitDataError;
}

}  // namespace

void AddApplyCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TApplyOptions>();
  CLI::App* command = tool.add_subcommand(
      "apply", "Write the pending changes of a data packet file to a table in one transaction");
  AddProviderOptions(*command, options->Provider);
  command->add_option("-t,--table", options->Table, "the table the changes are written to")
      ->required();
  command
      ->add_option("file", options->InputFile,
                   "the packet file with a change log (XML or binary, told by its content)")
      ->required()
      ->check(CLI::ExistingFile);
  command
      ->add_option("--max-errors", options->MaxErrors,
                   "rows that may fail while the rest is written (0: any failure rolls back "
                   "everything; negative: no limit)")
      ->capture_default_str();
  const std::map<std::string, services::TConflictCheck> checks{
      {"key", services::TConflictCheck::KeyOnly},
      {"changed", services::TConflictCheck::KeyAndChanged},
      {"all", services::TConflictCheck::AllOriginal}};
  command
      ->add_option("--conflict", options->Check,
                   "what must still hold in the table for a row to be written: its key, its key "
                   "and the changed columns, or all its original values")
      ->transform(CLI::CheckedTransformer(checks, CLI::ignore_case))
      ->default_str("all");
  command->callback([options, &exitCode] { exitCode = RunApply(*options); });
}

}  // namespace tamsora::tool
