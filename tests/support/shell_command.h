// Small helpers for test servers that run their tools through the shell: whether this process
// runs as root, and quoting a word for /bin/sh. Thread-safe (no state).
#pragma once

#include <string>

namespace tamsora::test {

// Whether this process runs as root (then servers run as the user "nobody").
[[nodiscard]] bool IsRoot();
// text as one single-quoted word for /bin/sh, whatever it contains.
[[nodiscard]] std::string ShellQuoted(const std::string& text);

}  // namespace tamsora::test
