/*
 * Starts a program on a pseudo-terminal and talks to it through a single descriptor. Output is
 * read only while WaitFor or Wait runs: both call ReadSome, which appends to one growing buffer,
 * and a mark in that buffer separates text already matched from text still to be searched. The
 * child's id becomes -1 once Wait has reaped it, so the destructor does not kill or wait for it
 * again.
 */
#include "support/terminal_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace tamsora::test {

namespace {

constexpr int kPatienceMs = 10000;

}  // namespace

TTerminalSession::TTerminalSession(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment) {
  // Comes first so that a TERM entry in environment replaces it in the merge below.
  std::vector<std::string> variables{"TERM=dumb"};
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<std::string> line{program};
  line.insert(line.end(), arguments.begin(), arguments.end());
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  std::vector<char*> argv;
  for (auto& argument : line) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) merged.emplace_back(*entry);
  for (const auto& variable : variables) {
    // The name keeps its "=", so PATH=/bin replaces an inherited PATH entry but leaves PATHS=x
    // alone.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    std::erase_if(merged, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    merged.push_back(variable);
  }
  std::vector<char*> envp;
  for (auto& entry : merged) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t child = forkpty(&Terminal_, nullptr, nullptr, nullptr);
  if (child == 0) {
    execve(argv[0], argv.data(), envp.data());
    // A program that cannot be executed ends with status 127, as in a shell; _exit skips the exit
    // handlers copied from the parent.
    _exit(127);
  }
  Child_ = child;
  if (child < 0) Terminal_ = -1;
}

TTerminalSession::~TTerminalSession() {
  if (Child_ > 0) {
    kill(Child_, SIGKILL);
    waitpid(Child_, nullptr, 0);
  }
  if (Terminal_ >= 0) close(Terminal_);
}

void TTerminalSession::Type(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(Terminal_, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

bool TTerminalSession::ReadSome(int timeoutMs) {
  pollfd ready{.fd = Terminal_, .events = POLLIN, .revents = 0};
  const int polled = poll(&ready, 1, timeoutMs);
  // A timeout is not the end of the output; callers check their own deadlines.
  if (polled == 0) return true;
  if (polled < 0) return errno == EINTR;
  char buffer[4096];
  const ssize_t got = read(Terminal_, buffer, sizeof buffer);
  if (got <= 0) return got < 0 && errno == EINTR;  // EIO: the program closed the terminal
  Output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool TTerminalSession::WaitFor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (true) {
    // Searching from the mark each time also finds text that arrived split over two reads.
    const std::size_t found = Output_.find(text, Mark_);
    if (found != std::string::npos) {
      // With output "a> b> ", mark 0 and text "> ", found is 1, Seen_ becomes "a> " and the mark
      // moves to 3.
      Seen_ = Output_.substr(Mark_, found + text.size() - Mark_);
      Mark_ = found + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
  }
}

int TTerminalSession::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = waitpid(Child_, &status, WNOHANG);
    if (ended == Child_) {
      Child_ = -1;
      // Collects what the program left in the terminal before it ended. ReadSome also returns true
      // when nothing is there, so the poll below ends the loop; the size limit is 16 MiB.
      while (ReadSome(0) && Output_.size() < (std::size_t{1} << 24)) {
        pollfd ready{.fd = Terminal_, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 0) <= 0) break;
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reading while waiting keeps the program from blocking on a full terminal, and the 50 ms pace
    // the exit checks.
    if (!ReadSome(50)) {
      // The terminal closed: the program is ending.
      waitpid(Child_, &status, 0);
      Child_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return -1;
}

}  // namespace tamsora::test
