// Small helpers for test servers that run their tools through the shell: whether this process
// runs as root, quoting a word for /bin/sh, and removing a server's directory. Thread-safe (no
// state).
#pragma once

#include <string>

namespace tamsora::test {

// Whether this process runs as root (then servers run as the user "nobody").
[[nodiscard]] bool IsRoot();
// text as one single-quoted word for /bin/sh, whatever it contains.
[[nodiscard]] std::string ShellQuoted(const std::string& text);
// Removes directory with everything in it; nothing for "". Errors are ignored; never throws.
void RemoveDirectory(const std::string& directory) noexcept;

}  // namespace tamsora::test
