// Many host processes that start at once: every one of them links to its host and receives the
// module's five registrations (a host's lock looked up in the system's lock table alone was
// missed by a few of 1,280 processes, which then loaded the module unlinked).
// Each round starts 64 peers (module_start_peer), lets all of them load the module together
// and checks every answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "scenario_support.h"

namespace tamsora::test {
namespace {

constexpr int kProcesses = 64;
constexpr int kRounds = 20;

TEST(ManyProcesses, EveryHostStartedTogetherGetsTheFiveRegistrations) {
  const auto begin = std::chrono::steady_clock::now();
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<platform::TChildProcess> peers;
    peers.reserve(kProcesses);
    for (int i = 0; i < kProcesses; ++i) {
      peers.push_back(platform::TChildProcess::Start(TAMSORA_MODULE_START_PEER, {kModuleLibrary}));
      ASSERT_TRUE(peers.back().IsRunning()) << peers.back().Error();
    }
    for (platform::TChildProcess& peer : peers) {
      ASSERT_EQ(peer.ReadLine(30000), std::optional<std::string>("ready"));
    }
    for (platform::TChildProcess& peer : peers) ASSERT_TRUE(peer.WriteLine("go"));
    for (std::size_t i = 0; i < peers.size(); ++i) {
      const std::optional<std::string> answer = peers[i].ReadLine(30000);
      const int status = peers[i].Wait();
      if (answer != std::optional<std::string>("registrations 5") || status != 0) {
        ++failures;
        ADD_FAILURE() << "round " << round << ", peer " << i << ": "
                      << answer.value_or("(no answer)") << ", status " << status;
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << kProcesses * kRounds << " processes";
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%d processes in %d rounds: %.2f s\n", kProcesses * kRounds, kRounds, seconds);
}

}  // namespace
}  // namespace tamsora::test
