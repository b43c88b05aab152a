// The tool's interactive shell on a real pseudo-terminal, typed at as a user types: statements
// across lines, dot commands, errors that keep the session, the files it reads and writes, and
// its history file on a shared machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/terminal_session.h"
#include "support/test_support.h"

namespace tamsora::test {
namespace {

// Drives the shell by typing lines and checks both the text it prints and the files it leaves.
// Shell starts a session on a database and a history file in the test's temporary directory,
// Answer types one line and waits for its echo and then a prompt, and Quit ends the session and
// checks its exit status. Sessions of one test share both files, so a later one sees what an
// earlier one stored. The contents of written files are compared only after Quit, when the process
// has ended.
inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShellTest : public TempDirTest {
 protected:
  std::unique_ptr<TTerminalSession> Shell(std::vector<std::string> arguments = {"shell"}) {
    // The database path goes last, so {"query"} runs as "query" followed by the path. HOME and the
    // history variable both point into the temporary directory, which keeps the history of whoever
    // runs the tests out of play.
    arguments.push_back(Database);
    auto session = std::make_unique<TTerminalSession>(
        TAMSORA_TOOL, arguments,
        std::map<std::string, std::string>{{"HOME", Temp.Path().string()},
                                           {"TAMSORA_HISTORY", History}});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(session->Started());
    EXPECT_TRUE(session->WaitFor("tamsora> ")) << session->Output();
    return session;
  }
  // Types line and returns what the shell answers up to its next prompt.
  std::string Answer(TTerminalSession& shell, const std::string& line,
                     const std::string& prompt = "tamsora> ") {
    shell.Type(line + "\n");
    // The echo comes before the answer, so waiting for it first ties the prompt awaited next to
    // this line.
    EXPECT_TRUE(shell.WaitFor(line)) << "no echo of " << line << ": " << shell.Output();
    EXPECT_TRUE(shell.WaitFor(prompt)) << line << ": " << shell.Output();
    return shell.Seen();
  }
  void Quit(TTerminalSession& shell) {
    shell.Type(".quit\n");
    // The status must be 0 even where statements failed earlier in the session, as in the first
    // two tests.
    EXPECT_EQ(shell.Wait(), 0) << shell.Output();
  }

  // Base class members are constructed before these two, so Temp is ready for their initializers.
  // Each test gets a fresh fixture and with it its own paths.
  std::string Database = Temp.File("shop.db");
  std::string History = Temp.File("history");
};

TEST_F(ShellTest, RunsStatementsThatSpanLinesAndKeepsTheSessionAfterAnError) {
  auto shell = Shell();
  Answer(*shell, "create table t (a integer, b text);");
  // Without a semicolon the statement is unfinished, so the continuation prompt is expected;
  // waiting for the usual one would time out.
  Answer(*shell, "insert into t values (1, 'x'),", "...> ");
  Answer(*shell, "(2, null), (3, '');");
  EXPECT_NE(Answer(*shell, "select * fro t;").find("Error: "), std::string::npos);
  const std::string rows = Answer(*shell, "select a, b from t order by a;");
  EXPECT_NE(rows.find("1 | x"), std::string::npos) << rows;
  EXPECT_NE(rows.find("2 | NULL"), std::string::npos) << rows;
  EXPECT_NE(rows.find("(3 rows)"), std::string::npos) << rows;
  // The semicolon inside the quotes must not end the statement, while the one after the
  // parenthesis must. Three rows plus these two give the 5 counted next, a digit the echoed query
  // does not contain.
  Answer(*shell, "insert into t values (4, 'semi;colon'); insert into t values (5, 'y');");
  EXPECT_NE(Answer(*shell, "select count(*) from t;").find("5"), std::string::npos);
  Quit(*shell);
}

TEST_F(ShellTest, DotCommandsShowTheSchemaAndShapeTheOutput) {
  const std::string script = Temp.File("script.sql");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the shell reads it.
  std::ofstream(script) << "create table item (id integer primary key, name text);\n"
                           "create index item_name on item (name);\n"
                           "insert into item values (1, 'Tea'), (2, NULL);\n";
  const std::string csv = Temp.File("more.csv");
  // The quoted comma must stay inside the one field: the row is checked below in both csv and line
  // mode.
  std::ofstream(csv) << "id,name\r\n3,\"Cocoa, hot\"\r\n";
  auto shell = Shell();
  Answer(*shell, ".read " + script);
  Answer(*shell, ".import " + csv + " item");
  const struct {
    std::string Line;
    std::vector<std::string> Shows;
  } cases[] = {
      {".tables", {"item"}},
      {".indexes", {"item_name"}},
      {".schema item",
       {"CREATE TABLE item (id integer primary key, name text);",
        "CREATE INDEX item_name on item (name);"}},
      {".mode csv", {}},
      {".nullvalue (none)", {}},
      {"select * from item order by id;", {"id,name", "1,Tea", "2,(none)", "3,\"Cocoa, hot\""}},
      {".headers off", {}},
      {".mode json", {}},
      {"select name from item where id = 1;", {"[\r\n  {\"name\":\"Tea\"}\r\n]"}},
      {".mode line", {}},
      {"select id, name from item where id = 3;", {"  id = 3", "name = Cocoa, hot"}},
      {".timer on", {}},
      {"select 1;", {"Run time: "}},
      {".timer off", {}},
      {".frobnicate", {"Error: unknown command \".frobnicate\""}},
      {".mode nonsense", {"Error: unknown mode"}},
      {".help", {".once FILE", ".import FILE TABLE"}},
  };
  // The order of the cases matters, since all run in one session and settings stay in force:
  // "2,(none)" needs .mode csv and .nullvalue from the lines before it. A case with nothing to
  // show only checks that the prompt comes back.
  for (const auto& entry : cases) {
    const std::string answer = Answer(*shell, entry.Line);
    for (const auto& shown : entry.Shows) {
      EXPECT_NE(answer.find(shown), std::string::npos) << entry.Line << ": " << answer;
    }
  }
  const std::string once = Temp.File("once.csv");
  const std::string all = Temp.File("all.csv");
  Answer(*shell, ".mode csv");
  Answer(*shell, ".once " + once);
  const std::string toFile = Answer(*shell, "select name from item where id = 1;");
  EXPECT_EQ(toFile.find("Tea"), toFile.rfind("Tea")) << "also on the screen: " << toFile;
  // .once covers a single statement, so this next result is on the screen again.
  EXPECT_NE(Answer(*shell, "select name from item where id = 3;").find("Cocoa"), std::string::npos);
  // A statement that fails leaves no file of .once behind.
  const std::string failed = Temp.File("failed.csv");
  Answer(*shell, ".once " + failed);
  Answer(*shell, "select * from nowhere;");
  EXPECT_FALSE(std::filesystem::exists(failed));
  // Unlike .once, .export collects the results of several statements: ids 1 and 2, then "end". No
  // header line is among them, as .headers off still holds from the cases above.
  Answer(*shell, ".export " + all);
  Answer(*shell, "select id from item where id < 3 order by id;");
  Answer(*shell, "select 'end';");
  Answer(*shell, ".export");
  Quit(*shell);
  EXPECT_EQ(ReadAll(once), "Tea\r\n");
  EXPECT_EQ(ReadAll(all), "1\r\n2\r\nend\r\n");
}

TEST_F(ShellTest, StartsForACommandWithoutSQLOnATerminal) {
  for (const std::string command : {"query", "exec"}) {
    auto shell = Shell({command});
    // The echoed line holds 40 and 2 but not "42", so a match can only come from the result.
    EXPECT_NE(Answer(*shell, "select 40 + 2;").find("42"), std::string::npos) << command;
    Quit(*shell);
  }
}

TEST_F(ShellTest, KeepsItsHistoryPrivateAndWithoutKeys) {
  {
    auto shell = Shell();
    Answer(*shell, "select 'remembered';");
    Answer(*shell, "pragma key = 'not-for-history';");
    Answer(*shell, "select 'also' ||", "...> ");
    Answer(*shell, "' remembered';");
    Quit(*shell);
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this path would fail the regular-file
  // check.
  ASSERT_EQ(::lstat(History.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  const std::string kept = ReadAll(History);
  EXPECT_NE(kept.find("select 'remembered';\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("' remembered';\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("not-for-history"), std::string::npos) << kept;
  EXPECT_NE(kept.find(".quit"), std::string::npos) << kept;

  {
    // The next session recalls the entries, line by line (Ctrl-P: the line before): four back
    // is the first statement, the key's line never having been kept.
    auto shell = Shell();
    shell->Type("\x10\x10\x10\x10\n");
    EXPECT_TRUE(shell->WaitFor("(1 row)")) << shell->Output();
    EXPECT_NE(shell->Seen().find("select 'remembered';"), std::string::npos) << shell->Seen();
    EXPECT_TRUE(shell->WaitFor("tamsora> ")) << shell->Output();
    Quit(*shell);
  }

  // A link planted where the history goes is never followed: its target stays as it was.
  const std::string target = Temp.File("someone-elses-file");
  std::ofstream(target) << "theirs\n";
  // create_symlink fails on a path that exists, so the history file of the earlier sessions goes
  // first.
  std::filesystem::remove(History);
  std::filesystem::create_symlink(target, History);
  auto shell = Shell();
  // The session must still answer and end with 0 while its history is off.
  Answer(*shell, "select 'after the plant';");
  Quit(*shell);
  EXPECT_NE(shell->Output().find("the history is off"), std::string::npos) << shell->Output();
  EXPECT_EQ(ReadAll(target), "theirs\n");
}

}  // namespace
}  // namespace tamsora::test
