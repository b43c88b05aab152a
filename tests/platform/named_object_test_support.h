// Helpers of the tests of named objects: names no other test run uses, the system file behind an
// object, and a second process (platform_peer) driven line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "platform/named_shared_memory.h"

namespace tamsora::test {

// A name of its own for each call, so parallel test runs never share objects.
inline std::string UniqueObjectName(std::string_view purpose) {
  static std::mt19937_64 generator{std::random_device{}()};
  return "tamsora-test-" + std::string(purpose) + "-" + std::to_string(generator());
}

// The file that holds the object name.
inline std::filesystem::path SharedMemoryFile(std::string_view name) {
  return platform::SharedMemoryObjectPath(name);
}

// A running platform_peer; Ask sends one command and returns its answer ("<no answer>" when
// none comes within 20 s).
class TPeer {
 public:
  TPeer() : Child_(platform::TChildProcess::Start(TAMSORA_PLATFORM_PEER, {})) {}
  // The peer program at path run as the user and group id uid (through setpriv; the caller is
  // root). The id need not name an account: a test takes one nothing else on the machine uses,
  // so that the user's directory of named objects is the test's alone.
  TPeer(std::uint32_t uid, const std::string& path)
      : Child_(platform::TChildProcess::Start(
            "/usr/bin/setpriv", {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                 "--clear-groups", "--", path})) {}
  bool IsRunning() const { return Child_.IsRunning(); }
  std::string Ask(std::string_view command) {
    if (!Child_.WriteLine(command)) return "<not running>";
    return Child_.ReadLine(20000).value_or("<no answer>");
  }
  // Sends a command without waiting for its answer (read it later with Answer).
  void Send(std::string_view command) { Child_.WriteLine(command); }
  std::string Answer() { return Child_.ReadLine(20000).value_or("<no answer>"); }
  // Kills the peer and collects it: it cannot release anything itself.
  void Kill() {
    Child_.Kill();
    Child_.Wait();
  }

 private:
  platform::TChildProcess Child_;
};

}  // namespace tamsora::test
