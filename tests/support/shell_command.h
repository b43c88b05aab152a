// Small helpers for test servers that run their tools through the shell: running a command line,
// whether this process runs as root, quoting a word for /bin/sh, a clean-up left to run after
// this process, and removing a server's directory. Thread-safe (no state).
#pragma once

#include <string>

namespace tamsora::test {

// Runs command with /bin/sh; whether it exited with status 0.
bool RunShell(const std::string& command);
// Whether this process runs as root (then servers run as the user "nobody").
[[nodiscard]] bool IsRoot();
// text as one single-quoted word for /bin/sh, whatever it contains.
[[nodiscard]] std::string ShellQuoted(const std::string& text);
// Starts a watchdog in the background that runs the shell command cleanup once this process is
// gone: what a crashed test left running is stopped and its files removed.
void CleanUpAfterThisProcess(const std::string& cleanup);
// Removes directory with everything in it; nothing for "". Errors are ignored; never throws.
void RemoveDirectory(const std::string& directory) noexcept;

}  // namespace tamsora::test
