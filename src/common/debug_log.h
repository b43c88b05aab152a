// The process-wide diagnostic trace file, written only when the host process was started with
// the switch -DEBUG or /DEBUG (any letter case), and the module's own file name and directory
// that name it. Lines are "[yyyy-mm-dd hh:mm:ss.zzz]  message\r\n", each one write call on a
// file opened for appending, so WriteDebugLog may be called from any thread without a lock;
// DebugLogStart and DebugLogEnd run once each, at module start and unload. Nothing here
// raises: every failure of the trace is silent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsora::common {

// What the trace needs to know about the process. FromProcess() reads the running process;
// tests build their own.
struct DebugLogOptions {
  std::vector<std::string> Arguments;  // the command line, the program name first
  std::string ExecutableName;          // the host executable's file name, no directory
  std::uint32_t ProcessId = 0;
  std::uint32_t MainThreadId = 0;
  std::string ModuleDirectory;  // ends with "/"
  std::string ModuleFileName;   // no directory

  static DebugLogOptions FromProcess();
};

// Module start: reads the switch from options.Arguments (the program name excluded) and, when
// it is present, writes "Process begin;Name: <exe>; handle: <pid>; UIThreadID: <tid>;
// CommandLine: <arguments joined with blanks>;". The trace file is options.ModuleDirectory +
// options.ModuleFileName + "_" + pid + ".log", created 0600 or appended to when it is a private
// file of this user (platform/append_file.h: a symlink, hard link, pipe or another user's file
// under that name is never written). A second start without an end in between is ignored.
void DebugLogStart(const DebugLogOptions& options);
void DebugLogStart();  // as with FromProcess(), reading only the arguments when the switch is off

// Module unload: writes the 52-character separator line when the trace is enabled, closes the
// file and forgets the cached module names. Precondition: no other thread writes any more.
void DebugLogEnd();

// True between a DebugLogStart that found the switch and DebugLogEnd.
bool DebugLogEnabled();

// Appends one line with the current local time; does nothing when the trace is disabled or
// message is empty. The file is opened on the first line (once, also when two threads write
// their first lines together); if it cannot be opened every later line is dropped.
void WriteDebugLog(std::string_view message);

// The directory of the module's own file, with the trailing "/"; cached on first use.
std::string ModuleDirectory();
// The module's own file name with extension, without directory; cached on first use.
std::string ModuleFileName();

}  // namespace tamsora::common
