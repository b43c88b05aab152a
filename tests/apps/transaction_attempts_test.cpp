// The tool's --attempts on a real server: exec's transaction that the server ends for a
// serialization failure runs again and commits when attempts allow; with one attempt (the
// default) the command fails and leaves nothing. The server is started by the test and the
// tool loads the server-database module.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/postgres_server.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace tamsora::test {
namespace {

// The second statement fails with 40001 the first time it runs on the server, and only then.
constexpr const char* kConflictOnce =
    "DO $$ BEGIN IF nextval('runs') = 1 THEN RAISE EXCEPTION 'conflict' USING ERRCODE = "
    "'serialization_failure'; END IF; END $$";

class ToolAttemptsTest : public TempDirTest {
 protected:
  void SetUp() override {
    if (!Server.BinariesFound()) GTEST_SKIP() << Server.Reason();
    ASSERT_TRUE(Server.Start()) << Server.Reason();
    Config = Temp.File("server.json");
    std::ofstream(Config) << R"({ "objects": { "db": { "class": "TPostgresDataProvider", "Host": ")"
                          << Server.SocketDir()
                          << R"(", "Database": "postgres", "User": "postgres" } } })";
  }

  TProgramRun Exec(const std::vector<std::string>& rest) {
    std::vector<std::string> arguments{"exec",
                                       "--config",
                                       Config,
                                       "--provider",
                                       "db",
                                       "--module",
                                       TAMSORA_POSTGRES_MODULE_LIBRARY,
                                       "--quiet"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    // Under AddressSanitizer: the leak check at exit crashes scanning the dynamic thread-local
    // storage of the client library's dependencies, which the module has unloaded by then (a
    // fault of the sanitizer runtime); without tracking that storage the leak check still runs.
    // Other builds ignore the variable.
    return RunProgram(TAMSORA_TOOL, arguments, {{"ASAN_OPTIONS", "intercept_tls_get_addr=0"}});
  }

  // Whether the table t holds exactly rows rows.
  bool TableHolds(int rows) const {
    return Server.Psql("DO $$ BEGIN IF (SELECT count(*) FROM t) <> " + std::to_string(rows) +
                       " THEN RAISE EXCEPTION 'other count'; END IF; END $$");
  }

  TPostgresTestServer Server;
  std::string Config;
};

TEST_F(ToolAttemptsTest, ExecRunsATransactionAgainThatTheServerEndedForAConflict) {
  ASSERT_TRUE(Server.Psql("CREATE TABLE t (v int)"));
  ASSERT_TRUE(Server.Psql("CREATE SEQUENCE runs"));

  const TProgramRun once = Exec({"INSERT INTO t VALUES (1)", kConflictOnce});
  EXPECT_EQ(once.ExitCode, 1) << once.Err;
  EXPECT_NE(once.Err.find("40001"), std::string::npos) << once.Err;
  EXPECT_TRUE(TableHolds(0)) << "the failed transaction left nothing";

  ASSERT_TRUE(Server.Psql("ALTER SEQUENCE runs RESTART"));
  const TProgramRun again = Exec({"--attempts", "2", "INSERT INTO t VALUES (1)", kConflictOnce});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_TRUE(TableHolds(1)) << "the second run committed, once";

  const TProgramRun refused = Exec({"--attempts", "0", "INSERT INTO t VALUES (1)"});
  EXPECT_EQ(refused.ExitCode, 2) << "a usage error: " << refused.Err;
  EXPECT_TRUE(TableHolds(1));
}

}  // namespace
}  // namespace tamsora::test
