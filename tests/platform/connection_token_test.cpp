/*
 * Checks that connection tokens are non-zero, differ while they are held, return their slot on
 * release and show whether the holding process still runs. A token's number has the process id
 * above its low 10 bits, which leaves 1024 slots per process. The tests rely on that layout to
 * exhaust the slots and to build the token of a child that never acquired one.
 */
#include "platform/connection_token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "named_object_test_support.h"
#include "platform/child_process.h"

namespace tamsora::platform {
namespace {

TEST(ConnectionToken, LiveTokensAreNeverZeroAndAllDifferentAlsoAcrossProcesses) {
  std::vector<TConnectionToken> live;
  std::set<std::uint32_t> values;
  for (int index = 0; index < 100; ++index) {
    live.push_back(TConnectionToken::Acquire());
    EXPECT_NE(live.back().Value(), 0U);
    // The set drops duplicates, so its size equals that of the vector only if all 100 values
    // differ.
    values.insert(live.back().Value());
  }
  EXPECT_EQ(values.size(), live.size());

  test::TPeer peer;
  // Asked while the 100 tokens here are still held, so the comparison is between live tokens of
  // two processes.
  const std::string theirs = peer.Ask("token");
  EXPECT_FALSE(values.contains(static_cast<std::uint32_t>(std::stoul(theirs)))) << theirs;
}

TEST(ConnectionToken, AReleasedSlotIsReusedAndExhaustionGivesNoToken) {
  auto first = TConnectionToken::Acquire();
  const std::uint32_t value = first.Value();
  auto moved = std::move(first);
  EXPECT_EQ(first.Value(), 0U);
  EXPECT_EQ(moved.Value(), value);
  // Assigning an empty token releases the slot that moved held. The temporary in the next check
  // gives it back again at the end of its statement.
  moved = TConnectionToken();
  EXPECT_EQ(TConnectionToken::Acquire().Value(), value) << "the lowest free slot comes back";

  std::vector<TConnectionToken> all;
  // One more than the 1024 slots. No other token is held here, so indexes 0 to 1023 succeed and
  // index 1024 gets the zero value.
  for (int index = 0; index < 1025; ++index) all.push_back(TConnectionToken::Acquire());
  EXPECT_NE(all[1023].Value(), 0U);
  EXPECT_EQ(all[1024].Value(), 0U) << "a process has 1024 slots";
  all.clear();
  EXPECT_NE(TConnectionToken::Acquire().Value(), 0U);
}

TEST(ConnectionToken, AHolderCountsAsEndedOnceItsProcessIsGoneEvenBeforeItIsCollected) {
  EXPECT_TRUE(TConnectionToken::HolderIsRunning(TConnectionToken::Acquire().Value()));
  TChildProcess child = TChildProcess::Start("/bin/cat", {});
  ASSERT_TRUE(child.IsRunning()) << child.Error();
  // Slot 0 of the child: process id 5000 would give 5000 * 1024 = 5120000.
  const std::uint32_t token = static_cast<std::uint32_t>(child.ProcessId()) << 10;
  EXPECT_TRUE(TConnectionToken::HolderIsRunning(token));
  child.Kill();  // not collected yet: a zombie has ended all the same
  bool ended = false;
  // A kill takes effect with some delay, so the state is polled up to 500 times, 2 ms apart, for
  // about a second.
  for (int round = 0; round < 500 && !ended; ++round) {
    ended = !TConnectionToken::HolderIsRunning(token);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(ended) << "a killed, uncollected holder still counts as running";
  // Collects the child, so its process id is gone too; the answer must stay the same.
  child.Wait();
  EXPECT_FALSE(TConnectionToken::HolderIsRunning(token));
}

}  // namespace
}  // namespace tamsora::platform
