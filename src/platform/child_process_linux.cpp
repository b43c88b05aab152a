/*
 * Runs a child process over two descriptors: one end of a socket pair for its input and one end of
 * a pipe for its output. Start stores the process identifier and both descriptors only after the
 * spawn has succeeded; -1 in any of them means absent. ReadLine keeps what arrives after a line
 * feed in Pending_ for the next call. Release, shared by the destructor and move assignment,
 * closes the input first, so that a child waiting for end of file can leave before it is killed.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/child_process.h"
#include "platform/system_error.h"

namespace tamsora::platform {

TChildProcess::~TChildProcess() { Release(); }

TChildProcess::TChildProcess(TChildProcess&& other) noexcept
    : ProcessId_(std::exchange(other.ProcessId_, -1)),
      Input_(std::exchange(other.Input_, -1)),
      Output_(std::exchange(other.Output_, -1)),
      Pending_(std::move(other.Pending_)),
      Error_(std::move(other.Error_)) {}

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
  if (this != &other) {
    // The current child is ended and collected before its fields are overwritten, which can take
    // the full grace period.
    Release();
    ProcessId_ = std::exchange(other.ProcessId_, -1);
    Input_ = std::exchange(other.Input_, -1);
    Output_ = std::exchange(other.Output_, -1);
    Pending_ = std::move(other.Pending_);
    Error_ = std::move(other.Error_);
  }
  return *this;
}

TChildProcess TChildProcess::Start(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  TChildProcess child;
  int toChild[2] = {-1, -1};
  int fromChild[2] = {-1, -1};
  // The input is a socket so that writes can refuse SIGPIPE once the child is gone.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toChild) != 0 ||
      ::pipe2(fromChild, O_CLOEXEC) != 0) {
    child.Error_ = LastSystemError("pipe", program);
    // When only pipe2 fails, toChild is open while fromChild still holds -1, so just the existing
    // descriptors are closed.
    for (const int descriptor : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
      if (descriptor >= 0) ::close(descriptor);
    }
    return child;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Both pairs are close-on-exec, but the dup2 copies on 0 and 1 are not. Had the child inherited
  // toChild[1], closing Input_ would never give it end of file. The parent likewise closes
  // fromChild[1] below, or ReadLine would never see the output end.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (error != 0) {
    child.Error_ = SystemErrorText("posix_spawn", program, error);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return child;
  }
  child.ProcessId_ = pid;
  child.Input_ = toChild[1];
  child.Output_ = fromChild[0];
  return child;
}

bool TChildProcess::WriteLine(std::string_view line) {
  if (Input_ < 0) return false;
  std::string text(line);
  text += '\n';
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = RetryOnSignal(
        [&] { return ::send(Input_, text.data() + written, text.size() - written, MSG_NOSIGNAL); });
    // A send may take only part of the text; the loop continues from written.
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

std::optional<std::string> TChildProcess::ReadLine(std::uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t end = Pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = Pending_.substr(0, end);
      Pending_.erase(0, end + 1);
      return line;
    }
    if (Output_ < 0) return std::nullopt;
    // The cast truncates towards zero: with timeoutMs 0, a remainder of -0.2 ms counts as 0, so
    // poll still looks once for waiting output.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    pollfd ready{Output_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t count = ::read(Output_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ::close(Output_);
      // The next pass returns nullopt; a last piece without a line feed stays in Pending_.
      Output_ = -1;
      continue;
    }
    Pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

void TChildProcess::CloseInput() noexcept {
  if (Input_ >= 0) {
    ::close(Input_);
    Input_ = -1;
  }
}

void TChildProcess::Kill() noexcept {
  // The killed child still has to be collected, so ProcessId_ stays set until Wait or Release.
  if (ProcessId_ > 0) ::kill(ProcessId_, SIGKILL);
}

int TChildProcess::Wait() noexcept {
  if (ProcessId_ <= 0) return -1;
  int status = 0;
  const pid_t waited = RetryOnSignal([&] { return ::waitpid(ProcessId_, &status, 0); });
  // Once collected, the identifier may be given to another process, which a later Kill would hit.
  ProcessId_ = -1;
  if (waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void TChildProcess::Release() noexcept {
  CloseInput();
  if (ProcessId_ > 0) {
    // A child that reads its input to the end leaves by itself and releases what it holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t ended = 0;
    // waitpid returns 0 only while the child still runs; a collected child or an error skips the
    // kill.
    while ((ended = ::waitpid(ProcessId_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      ::usleep(1000);
    }
    if (ended == 0) {
      Kill();
      Wait();
    }
    ProcessId_ = -1;
  }
  if (Output_ >= 0) {
    ::close(Output_);
    Output_ = -1;
  }
}

}  // namespace tamsora::platform
