// tamsora checkpoint: copies the write-ahead log of a configured SQLite provider's database into
// the database file (its Checkpoint method) and says how much of the log is left to copy.
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "database_file_start.h"
#include "provider_session.h"
#include "tamsora/object.h"

namespace tamsora::tool {

namespace {

// CLI11 writes parsed values straight into these fields, so the object has to stay alive until the
// command has run.
struct TCheckpointOptions {
  TProviderOptions Provider;
  std::string Mode = "TRUNCATE";
};

int RunCheckpoint(const TCheckpointOptions& options) {
  // Filled inside the callback but printed only after RunOnProvider has returned, so a call that
  // throws leaves no half line on standard output.
  std::int32_t left = 0;
  RunOnProvider(options.Provider, [&](IDataProvider& provider) {
    TObject& object = *provider.GetObject();
    // The provider is told by its published method, not by its class. Looking first turns a
    // provider without the method into a usage error that names its class.
    if (object.ClassInfo().FindMethod("Checkpoint") == nullptr) {
      throw TToolError(kExitUsageError, "The provider \"" + options.Provider.ProviderID + "\" (" +
                                            object.ClassName() +
                                            ") keeps no write-ahead log to checkpoint.");
    }
    left = InvokeMethod(object, "Checkpoint", {Variant(options.Mode)}).AsInteger();
  });
  std::cout << "Checkpoint " << options.Mode << ": ";
  if (left == 0) {
    std::cout << "complete.\n";
  } else {
    std::cout << left << " frames of the write-ahead log left to copy.\n";
  }
  std::cout.flush();
  // Frames left over are reported, not treated as a failure: the exit code stays kExitOk.
  return kExitOk;
}

}  // namespace

void AddCheckpointCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TCheckpointOptions>();
  CLI::App* command = tool.add_subcommand(
      "checkpoint", "Copy the write-ahead log of a SQLite provider's database into the database");
  AddProviderOrDatabaseOptions(*command, options->Provider);
  command
      ->add_option("--mode", options->Mode,
                   "PASSIVE (what nobody is in the way of), FULL, RESTART or TRUNCATE (all of "
                   "it, waiting for other connections at most 5 s; TRUNCATE also empties the "
                   "log file)")
      ->capture_default_str()
      ->transform(CLI::IsMember({"PASSIVE", "FULL", "RESTART", "TRUNCATE"}, CLI::ignore_case));
  // The callback holds a share of options, which therefore outlive this function. The database
  // argument has to be taken before RunCheckpoint, which gets the options as const.
  command->callback([options, &exitCode] {
    TakeDatabaseArgument(options->Provider);
    exitCode = RunCheckpoint(*options);
  });
}

}  // namespace tamsora::tool
