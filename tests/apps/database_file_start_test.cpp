// The start on a database file: `tamsora query FILE.db SQL` and `exec FILE.db SQL...` run in a
// user's directory, FILE.db relative to it; the plain engine without a key, the
// encryption-enabled one with a key; each file read back by the engine's own shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
      {{"query", "select 1"}, "give a database file (or a postgresql:// URI) and the SQL"},
      {{"exec", "create table t (x)"}, "give a database file (or a postgresql:// URI) and the SQL"},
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

  // A URI of another scheme is refused without repeating what follows the scheme.
  const auto foreign = ToolHere({"query", "mysql://bob:hunter2@db/shop", "select 1"});
  EXPECT_EQ(foreign.ExitCode, 2) << foreign.Err;
  EXPECT_NE(foreign.Err.find("\"mysql://\" is no database"), std::string::npos) << foreign.Err;
  EXPECT_EQ(foreign.Err.find("hunter2"), std::string::npos) << foreign.Err;
  const auto both = ToolHere({"export", "shop.db", "--config", "x.json", "--provider", "p",
                              "--table", "t", "-o", "out.xml"});
  EXPECT_EQ(both.ExitCode, 2) << both.Err;
}

// The commands without SQL take the database as their argument too: a table exported from one
// file goes into another, and check, backup and checkpoint work on the file.
TEST_F(DatabaseFileStartTest, EveryProviderCommandStartsOnADatabaseFile) {
  ASSERT_EQ(ToolHere({"exec", "-q", "a.db", "create table t (id integer, name text)",
                      "insert into t values (1, 'one'), (2, 'two')"})
                .ExitCode,
            0);
  ASSERT_EQ(ToolHere({"exec", "-q", "b.db", "create table t (id integer, name text)"}).ExitCode, 0);
  const struct {
    Arguments Line;
    std::string Out;
  } steps[] = {
      {{"export", "a.db", "--table", "t", "-o", "t.xml", "-q"}, ""},
      {{"import", "b.db", "--table", "t", "--input", "t.xml", "-q"}, ""},
      {{"query", "b.db", "select id, name from t order by id"}, "id,name\r\n1,one\r\n2,two\r\n"},
      {{"backup", "b.db", "copy.db"}, ""},
      {{"query", "copy.db", "select count(*) as n from t"}, "n\r\n2\r\n"},
      {{"checkpoint", "b.db"}, ""},
  };
  for (const auto& step : steps) {
    const auto run = ToolHere(step.Line);
    EXPECT_EQ(run.ExitCode, 0) << step.Line.front() << ": " << run.Err;
    if (!step.Out.empty()) {
      EXPECT_EQ(run.Out, step.Out) << step.Line.front();
    }
  }
  const auto check = ToolHere({"check", "b.db"});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
}

// Values come back as the engine holds them: numbers unquoted, a blob whole; a column of mixed
// classes is never read wrongly, and a configured provider without the setting keeps text.
TEST_F(DatabaseFileStartTest, ColumnsWithoutADeclaredTypeAreTypedByTheirValues) {
  ASSERT_EQ(ToolHere({"exec", "-q", "v.db", "create table t (a, b)",
                      "insert into t values (7, x'00ff41'), (8, x'00')"})
                .ExitCode,
            0);
  const auto typed = ToolHere(
      {"query", "v.db", "--format", "json", "select count(*) as n, 2.5 as f, 'x' as s from t"});
  EXPECT_EQ(typed.ExitCode, 0) << typed.Err;
  EXPECT_EQ(typed.Out, "[\n  {\"n\":2,\"f\":2.5,\"s\":\"x\"}\n]\n");
  const auto blob = ToolHere({"query", "v.db", "select a, b from t order by a"});
  EXPECT_EQ(blob.ExitCode, 0) << blob.Err;
  EXPECT_EQ(blob.Out, "a,b\r\n7,0x00ff41\r\n8,0x00\r\n");

  // A read of mixed classes is read again as text; a statement that writes keeps text (it could
  // not be read again).
  const auto mixed = ToolHere(
      {"query", "v.db", "--format", "json", "select a from t union all select 'word' order by 1"});
  EXPECT_EQ(mixed.ExitCode, 0) << mixed.Err;
  EXPECT_EQ(mixed.Out, "[\n  {\"a\":\"7\"},\n  {\"a\":\"8\"},\n  {\"a\":\"word\"}\n]\n");
  const auto written = ToolHere(
      {"query", "v.db", "--format", "json", "insert into t (a) values (9) returning a, 1 as one"});
  EXPECT_EQ(written.ExitCode, 0) << written.Err;
  EXPECT_EQ(written.Out, "[\n  {\"a\":\"9\",\"one\":\"1\"}\n]\n");

  std::ofstream(Temp.File("plain.json"))
      << R"({"objects": {"db": {"class": "TSQLiteDataProvider", "LibName": "libsqlite3.so.0",
            "RequireEncryption": false, "DataBaseFile": "v.db"}}})";
  const auto mapped = ToolHere({"query", "--config", "plain.json", "--provider", "db", "--format",
                                "json", "select count(*) as n from t"});
  EXPECT_EQ(mapped.ExitCode, 0) << mapped.Err;
  EXPECT_EQ(mapped.Out, "[\n  {\"n\":\"3\"}\n]\n");
}

TEST_F(DatabaseFileStartTest, ANewDatabaseWithoutAKeyIsNotedOnceUnlessQuiet) {
  const std::string note = "new.db is a new database without a key: it is stored as plaintext";
  const auto first = ToolHere({"exec", "new.db", "create table t (x)"});
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_EQ(first.Err, "tamsora: note: " + note +
                           " (give a key in TAMSORA_KEY or with --ask-key to encrypt it; --quiet "
                           "hides this note)\n");
  const auto again = ToolHere({"query", "new.db", "select count(*) from t"});
  EXPECT_EQ(again.Err, "");
  const auto quiet = ToolHere({"query", "--quiet", "other.db", "select 1"});
  EXPECT_EQ(quiet.Err, "");
  const auto keyed = ToolHere({"exec", "vault.db", "create table t (x)"}, {{"TAMSORA_KEY", "k1"}});
  EXPECT_EQ(keyed.Err, "");
}

// `config new` writes the configuration of the provider the start makes: used with --config it
// reaches the same file from another directory; a URI's password is left out of it.
TEST_F(DatabaseFileStartTest, ConfigNewWritesTheEquivalentConfiguration) {
  ASSERT_EQ(
      ToolHere({"exec", "-q", "shop.db", "create table t (x integer)", "insert into t values (42)"})
          .ExitCode,
      0);
  const auto written = ToolHere({"config", "new", "shop.db"});
  ASSERT_EQ(written.ExitCode, 0) << written.Err;
  std::filesystem::create_directory(Temp.File("elsewhere"));
  std::ofstream(Temp.File("elsewhere/my.json")) << written.Out;
  const auto used =
      RunProgram(TAMSORA_TOOL, {"query", "--config", Temp.File("elsewhere/my.json"), "--provider",
                                "database", "--format", "json", "select x from t"});
  EXPECT_EQ(used.ExitCode, 0) << used.Err;
  EXPECT_EQ(used.Out, "[\n  {\"x\":42}\n]\n");

  const auto server =
      ToolHere({"config", "new",
                "postgresql://bob:hunter2@db.example/shop?password=hunter2&sslmode=require"});
  EXPECT_EQ(server.ExitCode, 0) << server.Err;
  EXPECT_NE(
      server.Out.find("\"ConnectionString\": \"postgresql://bob@db.example/shop?sslmode=require\""),
      std::string::npos)
      << server.Out;
  EXPECT_NE(server.Out.find("TPostgresDataProvider"), std::string::npos) << server.Out;
  EXPECT_EQ((server.Out + server.Err).find("hunter2"), std::string::npos);
  EXPECT_NE(server.Err.find("password in the URI is left out"), std::string::npos) << server.Err;
}

}  // namespace
}  // namespace tamsora::test
