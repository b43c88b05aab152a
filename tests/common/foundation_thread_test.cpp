// The foundation's shared state used from several threads at once. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/debug_log.h"
#include "common/string_utils.h"
#include "common/thread_safe_object.h"
#include "common/xq_lock.h"
#include "counting_object.h"
#include "runtime/code_page.h"
#include "support/test_support.h"

namespace tamsora::common {
namespace {

// Threads work against a re-entrant lock, a reference count, the process-wide code page and the
// debug log, and the outcome is checked once they are joined. A breach shows as a wrong count, a
// join that hangs or a sanitizer report. Objects the threads capture by reference or raw pointer
// are kept alive until after the joins, which also make plain variables written by a thread
// readable here.
TEST(XQLockThreads, OwnerReentersWhileOthersWaitUntilTheLastLeave) {
  TXQLock lock;
  std::atomic<int> stage{0};
  std::atomic<bool> otherEntered{false};

  lock.Enter();
  lock.Enter();  // the owner enters again without blocking
  std::thread other([&] {
    EXPECT_FALSE(lock.try_lock());  // held twice by the main thread
    // Set only after the failed try_lock, so the main thread cannot leave the lock before that
    // check has run.
    stage = 1;
    lock.Enter();  // blocks until both entries are left
    otherEntered = true;
    lock.Leave();
  });
  while (stage.load() != 1) std::this_thread::yield();
  lock.Leave();
  // Still held once: a third thread cannot take it (and the waiting one has not entered).
  bool thirdEntered = true;
  // A separate thread has to try: the main thread still owns the lock and would simply re-enter
  // it.
  std::thread third([&] {
    thirdEntered = lock.try_lock();
    if (thirdEntered) lock.Leave();
  });
  third.join();
  EXPECT_FALSE(thirdEntered) << "one Leave of two released the lock";
  EXPECT_FALSE(otherEntered.load());
  lock.Leave();
  other.join();
  EXPECT_TRUE(otherEntered.load());
}

TEST(XQLockThreads, LockTwiceUnlockTwiceLetsAnotherThreadProceed) {
  auto* object = NewObject<TXQThreadSafeInvokableInterfacedObject>();
  InterfacePtr<IXQInterface> holder(object->XQInterface());
  object->Lock();
  object->Lock();
  object->Unlock();
  object->Unlock();
  // Locking again from the main thread would prove nothing, since an owner re-enters past a
  // leftover entry.
  std::thread other([object] {
    object->Lock();
    object->Unlock();
  });
  other.join();  // would hang if an entry were left behind
}

TEST(XQLockThreads, ExcludesOtherThreadsFromGuardedData) {
  TXQLock lock;
  // Deliberately not atomic, so only the lock keeps increments from being lost.
  long counter = 0;  // guarded by lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::scoped_lock guard(lock);
        std::scoped_lock again(lock);  // recursion inside the guarded region
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

TEST(InterfacedObjectThreads, ConcurrentReferencesDestroyExactlyOnceAtTheLast) {
  test::TDestructions destructions;
  auto* object = NewObject<test::TCountedObject>(&destructions);
  InterfacePtr<IXQInterface> first(object->XQInterface());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The capture copies first while the main thread still holds it, so the Reset below cannot
    // drop the last reference before a thread has its own.
    threads.emplace_back([reference = first] {  // each thread owns one reference
      for (int i = 0; i < 10000; ++i) InterfacePtr<IXQInterface> copy(reference);
    });
  }
  first.Reset();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(destructions.Count, 1);
}

TEST(CodePageUpperTableThreads, SearchersNeverSeeAPartlyBuiltTable) {
  const std::uint32_t original = runtime::AnsiCodePage();
  std::atomic<bool> stop{false};
  // Counts searches that miss position 8, counted from 1: "select " takes the first seven
  // characters.
  std::atomic<long> wrong{0};
  std::vector<std::thread> searchers;
  for (int t = 0; t < 3; ++t) {
    searchers.emplace_back([&] {
      while (!stop) {
        // ASCII folds the same under every code page.
        if (FindNoCase("param[", "select Param[x] from") != 8) ++wrong;
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    // Even rounds set 1252 and odd ones UTF-8, so each round after the first really changes the
    // page under the searchers.
    runtime::SetAnsiCodePage(round % 2 == 0 ? 1252 : runtime::kCodePageUtf8);
  }
  stop = true;
  for (std::thread& thread : searchers) thread.join();
  runtime::SetAnsiCodePage(original);
  EXPECT_EQ(wrong, 0);
}

TEST(DebugLogThreads, FirstLinesFromManyThreadsOpenTheFileOnceAndNeverInterleave) {
  tamsora::test::TempDir temp;
  DebugLogOptions options;
  options.Arguments = {"host", "-DEBUG"};
  options.ExecutableName = "host";
  options.ProcessId = 77;
  options.MainThreadId = 77;
  options.ModuleDirectory = temp.Path().string() + "/";
  options.ModuleFileName = "module.so";
  DebugLogStart(options);
  // Must stay at ten or fewer: the length check below relies on one-digit thread numbers.
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string message = "thread " + std::to_string(t) + " " + std::string(100, 'x');
      for (int i = 0; i < kLines; ++i) WriteDebugLog(message);
    });
  }
  for (std::thread& thread : threads) thread.join();
  DebugLogEnd();

  std::ifstream file(temp.File("module.so_77.log"), std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::istringstream lines(content.str());
  std::string line;
  int written = 0;
  while (std::getline(lines, line)) {
    // Checked first because back() on an empty string is undefined.
    ASSERT_FALSE(line.empty());
    // getline removes the LF, and the binary stream keeps the CR before it.
    ASSERT_EQ(line.back(), '\r');
    if (line.find("]  thread ") != std::string::npos) {
      ++written;
      // 137 characters in all; text mixed in from another thread would change the length.
      ASSERT_EQ(line.size(), 27 + 9 + 100 + 1) << line;  // stamp, "thread N ", x's, CR
    }
  }
  // 8 * 200 = 1600 lines, so a lost line fails even when the rest are well formed.
  EXPECT_EQ(written, kThreads * kLines);
}

}  // namespace
}  // namespace tamsora::common
