// tamsora: the command-line tool over the host framework. It loads the module into a host,
// reads a host configuration and runs one subcommand on a configured object. Exit codes: 0 ok,
// 1 SQL or data error, 2 usage or configuration error; every error is one line on stderr.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "commands.h"
#include "readable_message.h"
#include "tamsora/version.h"
#include "tool_error.h"

namespace {

// The subcommands that were named, each followed by a blank ("query ", "config new "): the
// command whose --help tells the usage that was wrong.
std::string HelpCommand(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) {
    return command->get_name() + " " + HelpCommand(*command);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tamsora::tool;
  CLI::App tool(
      "Runs SQL on the providers, connections and data controls of a host configuration through\n"
      "the module, or on a database file or a server's postgresql:// URI given in place of\n"
      "--config and --provider (tamsora query notes.db \"select 1\").\n"
      "Exit codes: 0 ok, 1 SQL or data error, 2 usage or configuration error.",
      "tamsora");
  tool.require_subcommand(1);
  tool.set_version_flag("--version", "tamsora " TAMSORA_VERSION_STRING);
  int exitCode = kExitOk;
  for (const TAddCommand add : kCommands) add(tool, exitCode);
  std::string known;
  bool isKnown = false;
  for (const CLI::App* command : tool.get_subcommands({})) {
    known += (known.empty() ? "" : ", ") + command->get_name();
    isKnown = isKnown || (argc > 1 && command->get_name() == argv[1]);
  }
  if (argc > 1 && argv[1][0] != '-' && !isKnown) {
    std::cerr << "tamsora: unknown command \"" << argv[1] << "\" (commands: " << known << ")\n";
    return kExitUsageError;
  }
  try {
    tool.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return tool.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return tool.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return tool.exit(version);
  } catch (const CLI::ParseError& error) {
    std::cerr << "tamsora: " << OneLine(error.what()) << " (see tamsora " << HelpCommand(tool)
              << "--help)\n";
    return kExitUsageError;
  } catch (const TToolError& error) {
    std::cerr << "tamsora: " << ReadableMessage(error.what()) << "\n";
    return error.ExitCode();
  } catch (const std::exception& error) {
    std::cerr << "tamsora: " << ReadableMessage(error.what()) << "\n";
    return kExitDataError;
  }
  return exitCode;
}
