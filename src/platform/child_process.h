// A child process started from a program file, talked to line by line through its standard input
// and output (its standard error is this process's). Used by tests and benchmarks that run real
// processes against each other. One thread uses a TChildProcess at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsora::platform {

class TChildProcess {
 public:
  TChildProcess() = default;
  // Closes the child's input, gives it up to 5 s to end by itself, then kills and collects it.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  TChildProcess(TChildProcess&& other) noexcept;
  TChildProcess& operator=(TChildProcess&& other) noexcept;

  // Starts program (a path) with arguments (argv[1...]). Returns an object that is not running
  // (IsRunning() false, Error() says why) when the program cannot be started.
  static TChildProcess Start(const std::string& program, const std::vector<std::string>& arguments);

  // Writes line and a line feed to the child's standard input; false when the child no longer
  // reads it (ended or closed it; no SIGPIPE is raised) or when there is no child.
  bool WriteLine(std::string_view line);
  // The next line of the child's standard output without its line feed; nullopt when none
  // arrives within timeoutMs or the child closed its output first.
  std::optional<std::string> ReadLine(std::uint32_t timeoutMs);
  // Closes the child's standard input (it reads end of file).
  void CloseInput() noexcept;
  // Kills the child at once (SIGKILL); it cannot clean up.
  void Kill() noexcept;
  // Waits for the child to end and returns its exit status, or 128 + the signal that ended it.
  // -1 when there is no child.
  int Wait() noexcept;

  bool IsRunning() const { return ProcessId_ > 0; }
  int ProcessId() const { return ProcessId_; }
  const std::string& Error() const { return Error_; }

 private:
  void Release() noexcept;

  int ProcessId_ = -1;
  int Input_ = -1;
  int Output_ = -1;
  std::string Pending_;
  std::string Error_;
};

}  // namespace tamsora::platform
