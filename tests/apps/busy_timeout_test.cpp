// Writers that meet each other's lock, as real processes on one file: the tool's start on a
// database file waits for the lock (its busy timeout), a provider configured without one fails
// at once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "tool_test.h"

namespace tamsora::test {
namespace {

class BusyTimeoutTest : public TempDirTest {
 protected:
  void SetUp() override {
    Database = Temp.File("w.db");
    const auto created = Tool({"exec", "-q", Database, "create table t (v integer)"});
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
  }
  static TProgramRun Tool(const Arguments& arguments) {
    return RunProgram(TAMSORA_TOOL, arguments);
  }
  // The engine's shell holding the write lock of the database in an open transaction.
  platform::TChildProcess HoldWriteLock() {
    platform::TChildProcess shell =
        platform::TChildProcess::Start(TAMSORA_SQLITE_SHELL, {Database});
    EXPECT_TRUE(shell.IsRunning()) << shell.Error();
    shell.WriteLine("begin immediate; insert into t values (0); select 'held';");
    EXPECT_EQ(shell.ReadLine(10000).value_or(""), "held");
    return shell;
  }
  std::string Count() {
    return Tool({"query", "--format", "csv", Database, "select count(*) as n from t"}).Out;
  }
  // Runs the tool with arguments while shell holds the write lock, and ends shell's
  // transaction 300 ms later (the tool meets the lock meanwhile): the tool's run.
  static TProgramRun RunWhileLockIsHeld(platform::TChildProcess& shell,
                                        const Arguments& arguments) {
    TProgramRun waited;
    std::thread writer([&] { waited = Tool(arguments); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shell.WriteLine("commit;");
    shell.CloseInput();
    writer.join();
    EXPECT_EQ(shell.Wait(), 0);
    return waited;
  }

  std::string Database;
};

TEST_F(BusyTimeoutTest, TheToolsWriterWaitsForALockThatAConfiguredProviderMeetsAtOnce) {
  platform::TChildProcess shell = HoldWriteLock();
  const std::string config = Temp.File("no-wait.json");
  std::ofstream(config) << R"({"objects": {"db": {"class": "TSQLiteDataProvider",
      "LibName": "libsqlite3.so.0", "RequireEncryption": false, "DataBaseFile": "w.db"}}})";
  const auto refused =
      Tool({"exec", "--config", config, "--provider", "db", "insert into t values (2)"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Err.find("SQLite is Busy"), std::string::npos) << refused.Err;

  const TProgramRun waited =
      RunWhileLockIsHeld(shell, {"exec", Database, "insert into t values (1)"});
  EXPECT_EQ(waited.ExitCode, 0) << waited.Err;
  EXPECT_EQ(Count(), "n\r\n2\r\n");
}

// Putting a connection into write-ahead logging waits in a way of its own; the connection keeps
// its configured busy timeout after it.
TEST_F(BusyTimeoutTest, AWriterInWriteAheadLoggingKeepsItsBusyTimeout) {
  const std::string config = Temp.File("wal.json");
  std::ofstream(config) << R"({"objects": {"db": {"class": "TSQLiteDataProvider",
      "LibName": "libsqlite3.so.0", "RequireEncryption": false, "DataBaseFile": "w.db",
      "JournalMode": "WAL", "BusyTimeout": 5000}}})";
  const Arguments insert{"exec",       "--config", config,
                         "--provider", "db",       "insert into t values (1)"};
  ASSERT_EQ(Tool(insert).ExitCode, 0);  // the file is in write-ahead logging from here on
  platform::TChildProcess shell = HoldWriteLock();
  const TProgramRun waited = RunWhileLockIsHeld(shell, insert);
  EXPECT_EQ(waited.ExitCode, 0) << waited.Err;
  EXPECT_EQ(Count(), "n\r\n3\r\n");
}

TEST_F(BusyTimeoutTest, ConcurrentWriterProcessesAllCommit) {
  constexpr int kWriters = 12;
  std::vector<platform::TChildProcess> writers;
  for (int i = 0; i < kWriters; ++i) {
    const std::string value = std::to_string(i);
    writers.push_back(platform::TChildProcess::Start(
        TAMSORA_TOOL, {"exec", "-q", Database, "insert into t values (" + value + ")",
                       "insert into t select v + 100 from t where v = " + value}));
    ASSERT_TRUE(writers.back().IsRunning()) << writers.back().Error();
  }
  for (auto& writer : writers) {
    writer.CloseInput();
    std::string output;
    while (auto line = writer.ReadLine(60000)) output += *line + "\n";
    EXPECT_EQ(writer.Wait(), 0) << output;
  }
  EXPECT_EQ(Count(), "n\r\n" + std::to_string(2 * kWriters) + "\r\n");
}

}  // namespace
}  // namespace tamsora::test
