/*
 * Checks an event that is shared by name between openings, threads and processes: it stays set
 * until reset, wakes all its waiters and vanishes with its last holder. The second process is a
 * TPeer driven by text commands. Ask sends a command and takes its answer, while Send and Answer
 * are separate so that a test can act while the peer is blocked. Each test uses an object name of
 * its own, which keeps a state left by one test out of another.
 */
#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "named_object_test_support.h"

namespace tamsora::platform {
namespace {

using test::TPeer;
using test::UniqueObjectName;
using Clock = std::chrono::steady_clock;

TEST(NamedEvent, WaitTimesOutWithinItsBoundWhileNotSignalled) {
  auto event = TNamedEvent::CreateOrOpen(UniqueObjectName("event-timeout"));
  ASSERT_TRUE(event.IsOpen()) << event.Error();
  // The bound 0 is a pure poll. The lower limit catches a wait that returns early; the 2 seconds
  // of slack above it allow for a busy machine.
  for (const std::uint32_t bound : {0U, 1U, 120U}) {
    const auto start = Clock::now();
    EXPECT_EQ(event.Wait(bound), TWaitResult::Timeout);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(bound));
    EXPECT_LT(waited, std::chrono::milliseconds(bound) + std::chrono::seconds(2));
  }
}

TEST(NamedEvent, StaysSignalledUntilReset) {
  const std::string name = UniqueObjectName("event-manual");
  auto event = TNamedEvent::CreateOrOpen(name);
  auto other = TNamedEvent::CreateOrOpen(name);
  ASSERT_TRUE(event.IsOpen() && other.IsOpen()) << event.Error() << other.Error();
  event.Set();
  // Sets are not counted: the single Reset below must clear both.
  event.Set();
  EXPECT_EQ(event.Wait(0), TWaitResult::Signalled);
  EXPECT_EQ(other.Wait(0), TWaitResult::Signalled) << "a wait must not consume the signal";
  // Resetting through one opening must show in the other, since both names lead to the same event.
  other.Reset();
  EXPECT_EQ(event.Wait(0), TWaitResult::Timeout);
  EXPECT_EQ(other.Wait(10), TWaitResult::Timeout);
}

TEST(NamedEvent, AnEmptyEventDoesNothingAndNeverWaits) {
  TNamedEvent event;
  event.Set();
  event.Reset();
  const auto start = Clock::now();
  // With no event behind it, the wait must give up at once instead of using its 5000 ms.
  EXPECT_EQ(event.Wait(5000), TWaitResult::Timeout);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST(NamedEvent, SetWakesEveryWaiterOfEveryProcess) {
  const std::string name = UniqueObjectName("event-wake");
  auto setter = TNamedEvent::CreateOrOpen(name);
  ASSERT_TRUE(setter.IsOpen()) << setter.Error();
  TPeer peer;
  ASSERT_EQ(peer.Ask("event " + name), "ok");
  // Sent without waiting for the answer, which comes only after the event is set and is read at
  // the end of the test.
  peer.Send("wait 20000");

  constexpr int kWaiters = 6;
  std::atomic<int> waiting{0};
  std::atomic<int> signalled{0};
  std::vector<std::thread> threads;
  for (int index = 0; index < kWaiters; ++index) {
    threads.emplace_back([&] {
      // Each thread has its own opening of the name, as separate providers would.
      auto event = TNamedEvent::CreateOrOpen(name);
      // Counted before the wait, because a waiting thread could not report itself. The pause after
      // the loop covers the gap between this line and the actual wait; a thread that is later
      // still finds the event set.
      waiting.fetch_add(1);
      if (event.Wait(20000) == TWaitResult::Signalled) signalled.fetch_add(1);
    });
  }
  while (waiting.load() < kWaiters) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them fall asleep
  const auto start = Clock::now();
  setter.Set();
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(signalled.load(), kWaiters);
  EXPECT_EQ(peer.Answer(), "signalled");
  // The waits are bounded at 20 seconds, so finishing within 10 shows that the waiters were woken
  // and did not run out of time.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(NamedEvent, AnotherProcessSetsAndResetsIt) {
  const std::string name = UniqueObjectName("event-peer");
  auto event = TNamedEvent::CreateOrOpen(name);
  ASSERT_TRUE(event.IsOpen()) << event.Error();
  TPeer peer;
  ASSERT_EQ(peer.Ask("event " + name), "ok");
  std::thread setter([&] {
    // The delay makes it likely that the main thread is already waiting when the peer sets the
    // event.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    peer.Ask("set");
  });
  EXPECT_EQ(event.Wait(20000), TWaitResult::Signalled);
  // The thread is joined before the next Ask, as both talk to the same peer and their answers
  // could otherwise be mixed up.
  setter.join();
  EXPECT_EQ(peer.Ask("reset"), "ok");
  EXPECT_EQ(event.Wait(0), TWaitResult::Timeout);
}

TEST(NamedEvent, IsFreshOnceEveryHolderHasGoneEvenAKilledOne) {
  const std::string name = UniqueObjectName("event-fresh");
  TPeer peer;
  ASSERT_EQ(peer.Ask("event " + name), "ok");
  ASSERT_EQ(peer.Ask("set"), "ok");
  {
    // This opening ends with its block, so the peer is the only holder left when it is killed.
    auto event = TNamedEvent::CreateOrOpen(name);
    EXPECT_EQ(event.Wait(0), TWaitResult::Signalled) << "the peer still holds it";
  }
  // A killed process cannot clean up after itself, so the event has to disappear without its help.
  peer.Kill();
  auto event = TNamedEvent::CreateOrOpen(name);
  ASSERT_TRUE(event.IsOpen()) << event.Error();
  // The old event was set and would give Signalled at once; Timeout shows that a new one was
  // created.
  EXPECT_EQ(event.Wait(0), TWaitResult::Timeout);
}

}  // namespace
}  // namespace tamsora::platform
