#include "common/debug_log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "common/string_utils.h"
#include "platform/append_file.h"
#include "platform/module_info.h"
#include "platform/process_info.h"

namespace tamsora::common {

namespace {

constexpr std::string_view kSeparator = "<<================================================>>";
static_assert(kSeparator.size() == 52);

// True for -DEBUG and /DEBUG in any letter case.
bool IsDebugSwitch(std::string_view argument) {
  return argument.size() == 6 && (argument[0] == '-' || argument[0] == '/') &&
         TextEqualsNoCase(argument.substr(1), "DEBUG");
}

// True when an argument after the program name is the switch.
bool HasDebugSwitch(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (IsDebugSwitch(arguments[i])) return true;
  }
  return false;
}

// Fills in everything of options but the arguments from the running process.
void ReadProcessDetails(DebugLogOptions& options) {
  options.ExecutableName = platform::ExecutableFileName();
  options.ProcessId = platform::CurrentProcessId();
  options.MainThreadId = platform::MainThreadId();
  options.ModuleDirectory = common::ModuleDirectory();
  options.ModuleFileName = common::ModuleFileName();
}

// The trace: enabled once at start; the file opened by the first line (under OpenMutex, once),
// then written without a lock.
class TDebugTrace {
 public:
  void Start(const DebugLogOptions& options) {
    if (Started_) return;
    Started_ = true;
    if (!HasDebugSwitch(options.Arguments)) return;
    std::string commandLine;
    for (std::size_t i = 0; i < options.Arguments.size(); ++i) {
      if (i != 0) commandLine += ' ';
      commandLine += options.Arguments[i];
    }
    FileName_ = options.ModuleDirectory + options.ModuleFileName + "_" +
                std::to_string(options.ProcessId) + ".log";
    Enabled_.store(true, std::memory_order_release);
    Write("Process begin;Name: " + options.ExecutableName +
          "; handle: " + std::to_string(options.ProcessId) + "; UIThreadID: " +
          std::to_string(options.MainThreadId) + "; CommandLine: " + commandLine + ";");
  }

  void End() {
    if (Enabled_.load(std::memory_order_acquire)) Write(kSeparator);
    Enabled_.store(false, std::memory_order_release);
    Opened_.store(false, std::memory_order_release);
    File_.Close();
    FileName_.clear();
    Started_ = false;
  }

  [[nodiscard]] bool Enabled() const { return Enabled_.load(std::memory_order_acquire); }

  void Write(std::string_view message) noexcept {
    if (message.empty() || !Enabled()) return;
    try {
      if (!Opened_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(OpenMutex_);
        if (!Opened_.load(std::memory_order_relaxed)) {
          File_.Open(FileName_);  // a failure leaves the file closed for good
          Opened_.store(true, std::memory_order_release);
        }
      }
      const platform::TLocalTime now = platform::CurrentLocalTime();
      char stamp[40];
      const int length =
          std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]  ", now.Year,
                        now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Millisecond);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof stamp) return;
      std::string line;
      line.reserve(static_cast<std::size_t>(length) + message.size() + 2);
      line.append(stamp, static_cast<std::size_t>(length));
      line.append(message);
      line.append("\r\n");
      File_.Write(line.data(), line.size());
    } catch (...) {  // the trace never fails its caller
    }
  }

 private:
  bool Started_ = false;  // written by module start and unload only
  std::atomic<bool> Enabled_{false};
  std::atomic<bool> Opened_{false};
  std::mutex OpenMutex_;
  std::string FileName_;
  platform::TAppendFile File_;
};

TDebugTrace& Trace() {
  static TDebugTrace trace;
  return trace;
}

// The module's own file name, split and cached; forgotten at unload.
class TModuleNames {
 public:
  std::string Directory() {
    std::lock_guard<std::mutex> guard(Mutex_);
    Load();
    return Directory_;
  }
  std::string FileName() {
    std::lock_guard<std::mutex> guard(Mutex_);
    Load();
    return FileName_;
  }
  void Forget() {
    std::lock_guard<std::mutex> guard(Mutex_);
    Loaded_ = false;
    Directory_.clear();
    FileName_.clear();
  }

 private:
  void Load() {
    if (Loaded_) return;
    // Any symbol of this code names the module that contains it.
    const std::string path =
        platform::ModuleFilePathOf(reinterpret_cast<const void*>(&ModuleFileName));
    const std::size_t slash = path.rfind('/');
    Directory_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    FileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    Loaded_ = true;
  }

  std::mutex Mutex_;
  bool Loaded_ = false;
  std::string Directory_;
  std::string FileName_;
};

TModuleNames& ModuleNames() {
  static TModuleNames names;
  return names;
}

}  // namespace

DebugLogOptions DebugLogOptions::FromProcess() {
  DebugLogOptions options;
  options.Arguments = platform::CommandLineArguments();
  ReadProcessDetails(options);
  return options;
}

void DebugLogStart(const DebugLogOptions& options) {
  try {
    Trace().Start(options);
  } catch (...) {  // the trace never fails its caller
  }
}

void DebugLogStart() {
  try {
    // Without the switch the trace needs nothing but the arguments: the rest of the process
    // is read only when the trace is on.
    DebugLogOptions options;
    options.Arguments = platform::CommandLineArguments();
    if (HasDebugSwitch(options.Arguments)) ReadProcessDetails(options);
    Trace().Start(options);
  } catch (...) {
  }
}

void DebugLogEnd() {
  Trace().End();
  ModuleNames().Forget();
}

bool DebugLogEnabled() { return Trace().Enabled(); }

void WriteDebugLog(std::string_view message) { Trace().Write(message); }

std::string ModuleDirectory() { return ModuleNames().Directory(); }

std::string ModuleFileName() { return ModuleNames().FileName(); }

}  // namespace tamsora::common
