// Facts about the running process: its identifier, main thread, command line and executable.
// Thread-safe (each call reads the system afresh; nothing is cached here).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamsora::platform {

// The process identifier.
std::uint32_t CurrentProcessId();

// The identifier of the process's main thread (on Linux the thread id equal to the process id).
std::uint32_t MainThreadId();

// The command-line arguments as the system reports them, the program name first; empty when
// they cannot be read.
std::vector<std::string> CommandLineArguments();

// The file name (no directory) of the process's executable; "" when it cannot be found out.
std::string ExecutableFileName();

// Whether a process with identifier pid runs (exists and has not ended; a process that ended
// but was not yet collected by its parent counts as ended). An identifier the system has since
// given to a new process counts as running.
[[nodiscard]] bool ProcessIsRunning(std::uint32_t pid);

// The current local time broken down, with milliseconds.
struct TLocalTime {
  int Year = 0;
  int Month = 0;  // 1-12
  int Day = 0;    // 1-31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};
TLocalTime CurrentLocalTime();

}  // namespace tamsora::platform
