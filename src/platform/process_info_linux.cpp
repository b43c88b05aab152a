/*
 * Answers questions about a process from the kernel's own view: system calls for identifiers and
 * time, and files under /proc for the command line, the executable and the state of another
 * process. The functions share no state and can be called in any order. Failure shows in the
 * result, as an empty value or false, and not as an exception of their own.
 */
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/process_info.h"

namespace tamsora::platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t MainThreadId() { return CurrentProcessId(); }

std::vector<std::string> CommandLineArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    // A last argument without its closing zero byte still counts. An empty argument is kept:
    // "a\0\0b\0" gives "a", "" and "b".
    if (end == std::string::npos) end = raw.size();
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::string ExecutableFileName() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminating zero and cuts a long path silently, so a completely filled buffer
  // is treated as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  const std::string path(buffer, static_cast<std::size_t>(length));
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
  return path.substr(path.rfind('/') + 1);
}

bool ProcessIsRunning(std::uint32_t pid) {
  // kill gives 0 and negative numbers a group meaning, and a pid above INT_MAX would turn negative
  // in the cast.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  // Signal 0 only checks that the target exists. EPERM means it exists but belongs to someone this
  // process may not signal.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // A zombie (state Z) or a dead task (X) has ended; the state follows the ")" of the name.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name may itself contain ")", so the last one is searched: in "7 (a) b) S 1" the state is
  // the S.
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) return true;
  const char state = text[nameEnd + 2];
  return state != 'Z' && state != 'X';
}

TLocalTime CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  TLocalTime result;
  result.Year = parts.tm_year + 1900;
  result.Month = parts.tm_mon + 1;
  result.Day = parts.tm_mday;
  result.Hour = parts.tm_hour;
  result.Minute = parts.tm_min;
  result.Second = parts.tm_sec;
  // Whole milliseconds, rounded down, so the result stays within 0-999.
  result.Millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return result;
}

}  // namespace tamsora::platform
