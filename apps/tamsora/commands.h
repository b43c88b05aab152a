// The tool's subcommands. Each adds itself to the tool with its options and a callback that
// runs it and stores its exit code; the callback throws TToolError for a failure. Adding a
// command: a new <name>_command.cpp with its Add function, declared here and listed in
// kCommands.
#pragma once

#include <CLI/CLI.hpp>

namespace tamsora::tool {

using TAddCommand = void (*)(CLI::App& tool, int& exitCode);

void AddQueryCommand(CLI::App& tool, int& exitCode);
void AddExecCommand(CLI::App& tool, int& exitCode);
void AddRunCommand(CLI::App& tool, int& exitCode);
void AddInitCommand(CLI::App& tool, int& exitCode);
void AddReferenceCommand(CLI::App& tool, int& exitCode);
void AddExportCommand(CLI::App& tool, int& exitCode);
void AddImportCommand(CLI::App& tool, int& exitCode);
void AddCheckCommand(CLI::App& tool, int& exitCode);
void AddBackupCommand(CLI::App& tool, int& exitCode);
void AddRekeyCommand(CLI::App& tool, int& exitCode);
void AddCheckpointCommand(CLI::App& tool, int& exitCode);
void AddShellCommand(CLI::App& tool, int& exitCode);
void AddConfigCommand(CLI::App& tool, int& exitCode);
void AddApplyCommand(CLI::App& tool, int& exitCode);

inline constexpr TAddCommand kCommands[] = {
    &AddQueryCommand,  &AddExecCommand,   &AddRunCommand,        &AddInitCommand,
    &AddExportCommand, &AddImportCommand, &AddReferenceCommand,  &AddCheckCommand,
    &AddBackupCommand, &AddRekeyCommand,  &AddCheckpointCommand, &AddShellCommand,
    &AddConfigCommand, &AddApplyCommand};

}  // namespace tamsora::tool
