// The start on a database file: `tamsora query FILE.db SQL` and `exec FILE.db SQL...` run in a
// user's directory, FILE.db relative to it; the plain engine without a key, the
// encryption-enabled one with a key; each file read back by the engine's own shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"
#include "tool_test.h"

namespace tamsora::test {
namespace {

class DatabaseFileStartTest : public TempDirTest {
 protected:
  // The tool run in the temporary directory, with only the environment given (no key unless
  // it is among it).
  TProgramRun ToolHere(const Arguments& arguments,
                       const std::map<std::string, std::string>& environment = {}) {
    Arguments line{"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", Temp.Path().string(),
                   TAMSORA_TOOL};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunProgram("/bin/sh", line, environment);
  }
  // Runs script through an engine's shell on file (the key, if any, in the script).
  TProgramRun Shell(const char* shell, const std::string& file, const std::string& script) {
    return RunProgram(shell, {"-bail", Temp.File(file)}, {}, script);
  }
};

TEST_F(DatabaseFileStartTest, WithoutAKeyThePlainEngineRunsTheNewerSQLOnAFileOfTheDirectory) {
  const auto created =
      ToolHere({"exec", "shop.db",
                "create table line (a integer, b integer generated always as (a * 2) stored)",
                "insert into line (a) values (3)"});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  EXPECT_EQ(ReadFile(Temp.File("shop.db")).substr(0, 15), "SQLite format 3");

  const auto window = ToolHere({"query", "shop.db", "select b, sum(b) over () as total from line"});
  EXPECT_EQ(window.ExitCode, 0) << window.Err;
  EXPECT_EQ(window.Out, "b,total\r\n6,6\r\n");
  const auto returning =
      ToolHere({"query", "shop.db", "insert into line (a) values (5) returning b"});
  EXPECT_EQ(returning.ExitCode, 0) << returning.Err;
  EXPECT_EQ(returning.Out, "b\r\n10\r\n");

  const auto shell = Shell(TAMSORA_SQLITE_SHELL, "shop.db", "select sum(b) from line;\n");
  EXPECT_EQ(shell.ExitCode, 0) << shell.Err;
  EXPECT_EQ(shell.Out, "16\n");
}

TEST_F(DatabaseFileStartTest, WithAKeyTheEncryptionEnabledEngineWritesAFileItsShellReads) {
  const std::map<std::string, std::string> key{{"TAMSORA_KEY", "correct horse"}};
  const auto created = ToolHere(
      {"exec", "vault.db", "create table note (body text)", "insert into note values ('kept')"},
      key);
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  EXPECT_NE(ReadFile(Temp.File("vault.db")).substr(0, 15), "SQLite format 3");

  const auto keyed = ToolHere({"query", "vault.db", "select body from note"}, key);
  EXPECT_EQ(keyed.ExitCode, 0) << keyed.Err;
  EXPECT_EQ(keyed.Out, "body\r\nkept\r\n");
  const auto shell = Shell(TAMSORA_SQLCIPHER_SHELL, "vault.db",
                           "PRAGMA key = 'correct horse';\nselect body from note;\n");
  EXPECT_EQ(shell.ExitCode, 0) << shell.Err;
  EXPECT_EQ(shell.Out, "kept\n");

  const auto unkeyed = ToolHere({"query", "vault.db", "select body from note"});
  EXPECT_EQ(unkeyed.ExitCode, 1);
  EXPECT_NE(unkeyed.Err.find("file is not a database"), std::string::npos) << unkeyed.Err;
}

TEST_F(DatabaseFileStartTest, RefusesAStartThatIsNeitherAFileNorAConfiguration) {
  const struct {
    Arguments Line;
    std::string Says;
  } cases[] = {
      {{"query", "select 1"}, "give a database file and the SQL"},
      {{"exec", "create table t (x)"}, "give a database file and the SQL"},
      {{"query", "shop.db", "select 1", "select 2"}, "sql"},
      {{"query", "", "select 1"}, "the database file name is empty"},
      {{"query", "--provider", "shop", "shop.db", "select 1"},
       "--config is required with --provider"},
  };
  for (const auto& entry : cases) {
    const auto run = ToolHere(entry.Line);
    const std::string line = entry.Line.front() + " " + entry.Line.back();
    EXPECT_EQ(run.ExitCode, 2) << line << ": " << run.Err;
    EXPECT_EQ(run.Err.rfind("tamsora: ", 0), 0U) << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << line << ": " << run.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(Temp.File("shop.db")));
}

}  // namespace
}  // namespace tamsora::test
