// Running a program as a user would from a shell: arguments, extra environment variables and
// standard input in; exit status, standard output and standard error out. Standard error goes
// through a file, so the program sees neither stream as a terminal. Used by one thread.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/test_support.h"

namespace tamsora::test {

struct TProgramRun {
  int ExitCode = -1;
  std::string Out;  // every line, each with its "\n"
  std::string Err;
};

// Runs program with arguments; environment entries are added to this process's environment.
// stdinText is written to the program's input, which is then closed. Bounded: a program that
// prints nothing for 60 s is killed.
inline TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment = {},
                              const std::string& stdinText = {}) {
  TempDir scratch;
  const std::string errFile = scratch.File("stderr");
  // sh -c 'err=$1; shift; exec "$@" 2>"$err"' sh ERRFILE env NAME=VALUE... PROGRAM ARGS...
  std::vector<std::string> shellArguments{"-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh",
                                          errFile, "env"};
  for (const auto& [name, value] : environment) shellArguments.push_back(name + "=" + value);
  shellArguments.push_back(program);
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  platform::TChildProcess child = platform::TChildProcess::Start("/bin/sh", shellArguments);
  TProgramRun run;
  if (!child.IsRunning()) {
    run.Err = child.Error();
    return run;
  }
  std::istringstream input(stdinText);
  for (std::string line; std::getline(input, line);) child.WriteLine(line);
  child.CloseInput();
  while (auto line = child.ReadLine(60000)) run.Out += *line + "\n";
  run.ExitCode = child.Wait();
  std::ifstream err(errFile);
  run.Err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}

}  // namespace tamsora::test
