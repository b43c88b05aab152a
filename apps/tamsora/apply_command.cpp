// tamsora apply: the pending changes of a data packet file (a delta, or a packet with a change
// log; XML or binary, told by its content) written to a table of a provider through the module's
// client dataset (IChangeApply): one transaction, and a report of what was written and of each
// row that failed.
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "data_packet.h"
#include "database_file_start.h"
#include "provider_session.h"
#include "tamsora/change_apply.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

struct TApplyOptions {
  TProviderOptions Provider;
  std::string Table;
  // [database] and the packet file, as given.
  std::vector<std::string> Arguments;
  std::int32_t MaxErrors = 0;
  std::string Conflict = "all";  // key, changed or all
};

TConflictCheck CheckOf(const std::string& conflict) {
  if (conflict == "key") return TConflictCheck::KeyOnly;
  if (conflict == "changed") return TConflictCheck::KeyAndChanged;
  return TConflictCheck::AllOriginal;
}

const char* KindName(TChangeKind kind) {
  switch (kind) {
    case TChangeKind::Insert:
      return "insert";
    case TChangeKind::Update:
      return "update";
    case TChangeKind::Delete:
      break;
  }
  return "delete";
}

// "('1', 'a', NULL)": values as the report shows them, each on one line.
std::string ValuesText(const std::vector<Variant>& values) {
  std::string text = "(";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += values[i].IsNull() || values[i].IsEmpty() ? "NULL"
                                                      : "'" + OneLine(values[i].AsString()) + "'";
  }
  return text + ")";
}

// The report: one line per failed row, then what was written (or that nothing was).
std::string ReportText(const TApplyReport& report) {
  std::ostringstream out;
  for (const TApplyError& error : report.Errors) {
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

int RunApply(TApplyOptions& options) {
  TakeDatabaseFile(options.Provider, options.Arguments, "the packet file");
  if (options.Arguments.size() != 1)
    throw TToolError(kExitUsageError, "apply takes one packet file");
  const std::string& file = options.Arguments.front();
  std::string bytes = ReadPacketFile(file);
  std::string text;
  bool failed = false;
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    // The dataset and the report's values belong to the module: both are done with here,
    // while it is loaded.
    InterfacePtr<IDataSet> dataSet;
    try {
      dataSet = LoadPacket(std::move(bytes));
    } catch (const std::exception& error) {
      throw TToolError(kExitDataError, file + ": " + OneLine(error.what()));
    }
    InterfacePtr<IChangeApply> apply = dataSet.Query<IChangeApply>();
    if (!apply)
      throw TToolError(kExitDataError, "the module's client dataset cannot apply changes");
    const TApplyReport report =
        apply->ApplyUpdates(provider, options.Table, options.MaxErrors, CheckOf(options.Conflict));
    text = ReportText(report);
    failed = !report.Errors.empty();
  });
  std::cout << text;
  return failed ? kExitDataError : kExitOk;
}

}  // namespace

void AddApplyCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TApplyOptions>();
  CLI::App* command = tool.add_subcommand(
      "apply", "Write the pending changes of a data packet file to a table in one transaction");
  AddProviderOrDatabaseFileOptions(*command, options->Provider);
  command->add_option("-t,--table", options->Table, "the table the changes are written to")
      ->required();
  command
      ->add_option("file", options->Arguments,
                   "[database] and the packet file with a change log (XML or binary, told by its "
                   "content; \"-\": standard input)")
      ->required();
  command
      ->add_option("--max-errors", options->MaxErrors,
                   "rows that may fail while the rest is written (0: any failure rolls back "
                   "everything; negative: no limit)")
      ->capture_default_str();
  command
      ->add_option("--conflict", options->Conflict,
                   "what must still hold in the table for a row to be written: its key, its key "
                   "and the changed columns, or all its original values")
      ->check(CLI::IsMember({"key", "changed", "all"}))
      ->capture_default_str();
  command->add_flag("-q,--quiet", options->Provider.Quiet, "no notes on stderr");
  command->callback([options, &exitCode] { exitCode = RunApply(*options); });
}

}  // namespace tamsora::tool
