// The process's standard streams as a command-line program sees them: whether one is a
// terminal, and a line read from the controlling terminal without echo (for secrets). Thread-
// safe in the sense of the underlying system calls; ReadSecretLine must not run on two threads
// at once (it changes the terminal's mode while it reads).
#pragma once

#include <optional>
#include <string>

namespace tamsora::platform {

enum class TStandardStream { Input = 0, Output = 1, Error = 2 };

// True when the stream is connected to a terminal.
[[nodiscard]] bool IsTerminal(TStandardStream stream) noexcept;

// Writes prompt to the controlling terminal, reads one line from it with echo switched off
// (restored afterwards, also when the read fails) and returns it without its line end. Nothing
// when the process has no controlling terminal or the read fails.
[[nodiscard]] std::optional<std::string> ReadSecretLine(const std::string& prompt);

}  // namespace tamsora::platform
