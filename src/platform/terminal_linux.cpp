/*
 * Tells whether a standard stream is a terminal, and reads a line from /dev/tty with echo off, so
 * that redirected standard streams don't matter. The terminal's mode is saved first, changed for
 * the read and put back before the descriptor is closed.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/system_error.h"
#include "platform/terminal.h"

namespace tamsora::platform {

bool IsTerminal(TStandardStream stream) noexcept { return ::isatty(static_cast<int>(stream)) == 1; }

std::optional<std::string> ReadSecretLine(const std::string& prompt) {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return std::nullopt;
  struct termios saved {};
  if (::tcgetattr(terminal, &saved) != 0) {
    ::close(terminal);
    return std::nullopt;
  }
  struct termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still shows the line end, so later output starts on a new line.
  silent.c_lflag |= static_cast<tcflag_t>(ECHONL);
  std::optional<std::string> line;
  // TCSAFLUSH discards input typed before echo went off.
  if (::write(terminal, prompt.data(), prompt.size()) >= 0 &&
      ::tcsetattr(terminal, TCSAFLUSH, &silent) == 0) {
    std::string text;
    char byte = 0;
    ssize_t got = 0;
    while ((got = RetryOnSignal([&] { return ::read(terminal, &byte, 1); })) == 1 && byte != '\n') {
      text += byte;
    }
    // An empty line ended by Enter gives "", while end of input before any byte gives nothing.
    if (got == 1 || !text.empty()) line = std::move(text);
    ::tcsetattr(terminal, TCSAFLUSH, &saved);
  }
  ::close(terminal);
  return line;
}

}  // namespace tamsora::platform
