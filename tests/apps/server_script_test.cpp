// Scripts and the shell on a real PostgreSQL server: the script is cut by the server's dialect
// (dollar quotes, routine bodies), a failure rolls all of it back, and the shell's dot commands
// answer from the server's catalogue. The server is started once for the suite.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/postgres_server.h"
#include "support/program_run.h"
#include "support/terminal_session.h"
#include "support/test_support.h"

namespace tamsora::test {
namespace {

using Arguments = std::vector<std::string>;

// Under AddressSanitizer the leak check at exit cannot scan the client library's thread-local
// storage once the module has unloaded it (see transaction_attempts_test.cpp); other builds
// ignore the variable.
const std::map<std::string, std::string> kEnvironment{{"ASAN_OPTIONS", "intercept_tls_get_addr=0"}};

class ServerScriptTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<TPostgresTestServer>();
    if (Server->BinariesFound() && !Server->Start()) Server.reset();
  }
  static void TearDownTestSuite() { Server.reset(); }

  void SetUp() override {
    if (!Server || !Server->BinariesFound()) GTEST_SKIP() << "no PostgreSQL server";
    Config = Temp.File("server.json");
    std::ofstream(Config) << R"({ "objects": { "db": { "class": "TPostgresDataProvider", "Host": ")"
                          << Server->SocketDir()
                          << R"(", "Database": "postgres", "User": "postgres" } } })";
  }
  Arguments On(const std::string& command) const {
    return {command,
            "--config",
            Config,
            "--provider",
            "db",
            "--module",
            TAMSORA_POSTGRES_MODULE_LIBRARY};
  }
  TProgramRun Tool(const std::string& command, const Arguments& rest,
                   const std::string& input = {}) {
    Arguments line = On(command);
    line.insert(line.end(), rest.begin(), rest.end());
    return RunProgram(TAMSORA_TOOL, line, kEnvironment, input);
  }

  static std::unique_ptr<TPostgresTestServer> Server;
  std::string Config;
};

std::unique_ptr<TPostgresTestServer> ServerScriptTest::Server;

TEST_F(ServerScriptTest, ExecCutsAScriptByTheServersRulesAndRollsItBackWhole) {
  const std::string script =
      "create table pg_item (id integer, name text);\n"
      "create function pg_one() returns integer language plpgsql as $body$\n"
      "begin\n  return 1; -- one;\nend;\n$body$;\n"
      "create function pg_two() returns integer language sql begin atomic select 1; select 2; "
      "end;\n"
      "insert into pg_item values (pg_one(), 'a;b'), (pg_two(), E'c\\';d');\n";
  const auto run = Tool("exec", {"--quiet"}, script);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const auto rows =
      Tool("query", {"select id, name from pg_item order by id", "--format", "csv", "--no-header"});
  ASSERT_EQ(rows.ExitCode, 0) << rows.Err;
  EXPECT_EQ(rows.Out, "1,a;b\r\n2,c';d\r\n");

  const auto failed = Tool("exec", {"--quiet",
                                    "insert into pg_item values (3, 'x'); select * "
                                    "from nowhere; insert into pg_item values (4, 'y')"});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(failed.Err.rfind("tamsora: statement 2 (select * from nowhere) failed: ", 0), 0U)
      << failed.Err;
  EXPECT_NE(failed.Err.find("rolled back"), std::string::npos) << failed.Err;
  const auto count =
      Tool("query", {"select count(*) from pg_item", "--format", "csv", "--no-header"});
  EXPECT_EQ(count.Out, "2\r\n") << count.Err;
}

TEST_F(ServerScriptTest, CsvGoesIntoATypedTableAndComesBackTheSame) {
  ASSERT_EQ(Tool("exec", {"--quiet", "create table pg_csv (id integer, v text)"}).ExitCode, 0);
  const std::string csv = "id,v\r\n1,\"a,b\"\r\n2,\"\"\r\n3,\r\n4,\"say \"\"hi\"\"\"\r\n";
  const auto in =
      Tool("import", {"--quiet", "--format", "csv", "--table", "pg_csv", "-i", "-"}, csv);
  ASSERT_EQ(in.ExitCode, 0) << in.Err;
  const auto out = Tool("export", {"--quiet", "--format", "csv", "--query",
                                   "select * from pg_csv order by id", "-o", "-"});
  ASSERT_EQ(out.ExitCode, 0) << out.Err;
  EXPECT_EQ(out.Out, csv);
  const auto nulls = Tool(
      "query", {"select count(*) from pg_csv where v is null", "--format", "csv", "--no-header"});
  EXPECT_EQ(nulls.Out, "1\r\n") << nulls.Err;
}

TEST_F(ServerScriptTest, TheShellsDotCommandsAnswerFromTheCatalogue) {
  ASSERT_EQ(Tool("exec", {"--quiet",
                          "create table pg_shelf (id integer not null, label "
                          "varchar(20)); create index pg_shelf_label on pg_shelf "
                          "(label)"})
                .ExitCode,
            0);
  std::map<std::string, std::string> environment = kEnvironment;
  environment["HOME"] = Temp.Path().string();
  TTerminalSession shell(TAMSORA_TOOL, On("shell"), environment);
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitFor("tamsora> ")) << shell.Output();
  const struct {
    std::string Line;
    std::string Shows;
  } cases[] = {
      {".tables", "pg_shelf"},
      {".indexes", "pg_shelf_label"},
      {".schema pg_shelf",
       "CREATE TABLE pg_shelf (id integer NOT NULL, label character varying(20));"},
      {".schema pg_shelf", "CREATE INDEX pg_shelf_label ON public.pg_shelf USING btree (label);"},
      {"select * from nowhere;", "Error: "},
      {"select count(*) as n from pg_shelf;", "(1 row)"},
  };
  for (const auto& entry : cases) {
    shell.Type(entry.Line + "\n");
    EXPECT_TRUE(shell.WaitFor(entry.Line)) << shell.Output();
    EXPECT_TRUE(shell.WaitFor("tamsora> ")) << shell.Output();
    EXPECT_NE(shell.Seen().find(entry.Shows), std::string::npos)
        << entry.Line << ": " << shell.Seen();
  }
  shell.Type(".quit\n");
  EXPECT_EQ(shell.Wait(), 0) << shell.Output();
}

}  // namespace
}  // namespace tamsora::test
