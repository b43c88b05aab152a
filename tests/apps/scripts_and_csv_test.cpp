// Scripts and data in and out of the tool, driven as a user drives it: scripts of several
// statements (triggers, quotes, comments) run all or none and a failure names its statement;
// CSV out and back in with quoting and NULLs intact; malformed CSV refused whole; the output
// formats' NULL markers, header switch, alignment by display width and double text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/tool_test.h"
#include "support/postgres_server.h"

namespace tamsora::test {
namespace {

// The tool on a plain database file in a fresh directory.
class ScriptTest : public TempDirTest {
 protected:
  TProgramRun Tool(Arguments arguments, const std::string& input = {}) {
    return RunProgram(TAMSORA_TOOL, arguments, {}, input);
  }
  std::string Rows(const std::string& sql) {
    const auto run = Tool({"query", Database, sql, "--format", "csv", "--no-header"});
    EXPECT_EQ(run.ExitCode, 0) << sql << ": " << run.Err;
    return run.Out;
  }
  // A configuration whose provider "db" works on Database, for the commands that need one.
  std::string ConfigOnDatabase() {
    const std::string config = Temp.File("db.json");
    std::ofstream(config) << R"({"objects": {"db": {"class": "TSQLiteDataProvider", )"
                          << R"("DataBaseFile": ")" << Database << R"(", "LibName": ")"
                          << kPlainSqliteLibrary << R"(", "RequireEncryption": false}}})";
    return config;
  }

  std::string Database = Temp.File("data.db");
};

constexpr const char* kScript =
    "-- the log; of changes\n"
    "create table item (id integer primary key, name text);\n"
    "create table log (what text);\n"
    "create trigger logged after insert on item begin\n"
    "  insert into log values ('added ' || new.name);\n"
    "  insert into log values ('done;');\n"
    "end;\n"
    "insert into item values (1, 'semi;colon'); /* a ; comment */ insert into item values (2, "
    "'it''s');\n"
    "insert into item values (3, \"x;y\")";

TEST_F(ScriptTest, ExecRunsEveryStatementOfAScriptWhereTheEngineEndsThem) {
  const std::string script = Temp.File("script.sql");
  std::ofstream(script) << kScript;
  const auto run = Tool({"exec", Database, "--file", script});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Rows("select id, name from item order by id"), "1,semi;colon\r\n2,it's\r\n3,x;y\r\n");
  EXPECT_EQ(Rows("select count(*) from log where what = 'done;'"), "3\r\n");
  // The same from standard input, with and without "-".
  for (const Arguments& line : {Arguments{"exec", Database}, Arguments{"exec", Database, "-"},
                                Arguments{"exec", Database, "--file", "-"}}) {
    const auto again = Tool(line, "insert into log values ('a'); insert into log values ('b');");
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
  }
  EXPECT_EQ(Rows("select count(*) from log where what in ('a', 'b')"), "6\r\n");
}

TEST_F(ScriptTest, AFailingStatementIsNamedAndTheScriptRollsBack) {
  ASSERT_EQ(Tool({"exec", Database, "create table t (x)"}).ExitCode, 0);
  const std::string script =
      "insert into t values (1);\ninsert into nowhere\n  values (2);\ninsert into t values (3);";
  const auto all = Tool({"exec", Database, script});
  EXPECT_EQ(all.ExitCode, 1);
  EXPECT_EQ(all.Err.rfind("tamsora: statement 2 (insert into nowhere ...) failed: ", 0), 0U)
      << all.Err;
  EXPECT_NE(all.Err.find("no such table: nowhere"), std::string::npos) << all.Err;
  EXPECT_NE(all.Err.find("rolled back"), std::string::npos) << all.Err;
  EXPECT_EQ(all.Err.find('\n'), all.Err.size() - 1) << all.Err;
  EXPECT_EQ(Rows("select count(*) from t"), "0\r\n");
  // On their own, the statements before the failure stay; those after it do not run.
  const auto each = Tool({"exec", Database, "--no-transaction", script});
  EXPECT_EQ(each.ExitCode, 1);
  EXPECT_EQ(each.Err.find("rolled back"), std::string::npos) << each.Err;
  EXPECT_EQ(Rows("select x from t"), "1\r\n");
}

TEST_F(ScriptTest, CsvGoesOutAndComesBackWithItsQuotingAndNulls) {
  ASSERT_EQ(Tool({"exec", Database,
                  "create table t (id integer, v text); insert into t values (1, 'a,b'), "
                  "(2, 'say \"hi\"'), (3, 'two' || char(10) || 'lines'), (4, ''), (5, NULL), "
                  "(6, ' lead'), (7, '日本')"})
                .ExitCode,
            0);
  const auto query = Tool({"query", Database, "select * from t order by id", "--format", "csv"});
  ASSERT_EQ(query.ExitCode, 0) << query.Err;
  EXPECT_EQ(query.Out,
            "id,v\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"two\nlines\"\r\n4,\"\"\r\n5,\r\n"
            "6,\" lead\"\r\n7,日本\r\n");
  const std::string config = ConfigOnDatabase();
  const Arguments on{"--config", config, "--provider", "db"};
  auto withConfig = [&](Arguments line) {
    line.insert(line.begin() + 1, on.begin(), on.end());
    return Tool(line);
  };
  const std::string csv = Temp.File("t.csv");
  const auto out = withConfig({"export", "--table", "t", "--format", "csv", "-o", csv});
  ASSERT_EQ(out.ExitCode, 0) << out.Err;
  EXPECT_EQ(ReadFile(csv), query.Out);
  const auto imported =
      withConfig({"import", "--format", "csv", "--create", "--table", "copy", "-i", csv});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  const std::string original = "select id, v is null, v from t order by id";
  EXPECT_EQ(Rows("select id, v is null, v from copy order by id"), Rows(original));
  const auto exported =
      withConfig({"export", "--table", "t", "--format", "csv", "--null", "\\N", "-o", "-"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  EXPECT_NE(exported.Out.find("5,\\N\r\n"), std::string::npos) << exported.Out;
  // --null on the way in reads the marker back as NULL, and "" stays an empty text.
  std::ofstream(Temp.File("marked.csv"), std::ios::binary) << exported.Out;
  const auto marked = withConfig({"import", "--format", "csv", "--create", "--null", "\\N",
                                  "--table", "marked", "-i", Temp.File("marked.csv")});
  ASSERT_EQ(marked.ExitCode, 0) << marked.Err;
  EXPECT_EQ(Rows("select id, v is null, v from marked order by id"), Rows(original));
}

TEST_F(ScriptTest, MalformedCsvIsRefusedWholeAndNamesItsLine) {
  ASSERT_EQ(Tool({"exec", Database, "create table t (a, b)"}).ExitCode, 0);
  const std::string config = ConfigOnDatabase();
  const struct {
    std::string Csv;
    std::string Says;
  } cases[] = {
      {"a,b\n1,2\n3,\"open\n", "CSV line 3: a quoted field does not end"},
      {"a,b\n1,2\n3,4,5\n", "CSV line 3: 3 fields where the header has 2"},
      {"a,b\n1,\"x\"y\n", "CSV line 2: text after a closing quote"},
      {"a,b\n1,x\"y\n", "CSV line 2: a quote inside an unquoted field"},
      {"a,nope\n1,2\n", "nope"},
      {"", "no header line"},
      {std::string(4096, ',') + "\n", "CSV line 1: more than 4096 fields"},
  };
  for (const auto& entry : cases) {
    const auto run = RunProgram(TAMSORA_TOOL,
                                {"import", "--config", config, "--provider", "db", "--format",
                                 "csv", "--table", "t", "-i", "-"},
                                {}, entry.Csv);
    EXPECT_EQ(run.ExitCode, 1) << entry.Says << ": " << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << entry.Says << ": " << run.Err;
  }
  EXPECT_EQ(Rows("select count(*) from t"), "0\r\n");
}

// The sample configuration types its columns: integers and doubles as numbers.
class OutputTest : public ToolTest {};

TEST_F(OutputTest, FormatsShowNullsDoublesAndWidthsAsTheyAre) {
  ASSERT_EQ(OnShop("exec", {"create table m (id integer, price real, name text)",
                            "insert into m values (7, 0.30000000000000004, '日本'), "
                            "(12, 1e300, ''), (3, 2.5, NULL)"})
                .ExitCode,
            0);
  const auto table = OnShop("query", {"select * from m", "--format", "table"});
  ASSERT_EQ(table.ExitCode, 0) << table.Err;
  EXPECT_EQ(table.Out,
            "id | price               | name\n"
            "---+---------------------+-----\n"
            " 7 | 0.30000000000000004 | 日本\n"
            "12 |              1e+300 | \n"
            " 3 |                 2.5 | NULL\n"
            "(3 rows)\n");
  const struct {
    Arguments Options;
    std::string Shows;
  } cases[] = {
      {{"--format", "csv"},
       "id,price,name\r\n7,0.30000000000000004,日本\r\n12,1e+300,\"\"\r\n3,2.5,\r\n"},
      {{"--format", "csv", "--no-header", "--null", "-"},
       "7,0.30000000000000004,日本\r\n12,1e+300,\"\"\r\n3,2.5,-\r\n"},
      {{"--format", "tsv"},
       "id\tprice\tname\n7\t0.30000000000000004\t日本\n12\t1e+300\t\n3\t2.5\t\\N\n"},
      {{"--format", "json"},
       "[\n  {\"id\":7,\"price\":0.30000000000000004,\"name\":\"日本\"},\n  "
       "{\"id\":12,\"price\":1e+300,\"name\":\"\"},\n  "
       "{\"id\":3,\"price\":2.5,\"name\":null}\n]\n"},
      {{"--format", "line", "--null", "(null)"},
       "   id = 7\nprice = 0.30000000000000004\n name = 日本\n\n   id = 12\nprice = 1e+300\n "
       "name = \n\n   id = 3\nprice = 2.5\n name = (null)\n"},
      {{"--format", "table", "--no-header", "--null", "?"},
       " 7 | 0.30000000000000004 | 日本\n12 |              1e+300 | \n 3 |                 2.5 | "
       "?\n(3 rows)\n"},
  };
  for (const auto& entry : cases) {
    Arguments line{"select * from m"};
    line.insert(line.end(), entry.Options.begin(), entry.Options.end());
    const auto run = OnShop("query", line);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, entry.Shows) << entry.Options[1];
  }
  const auto version = Tool({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("tamsora ", 0), 0U) << version.Out;
}

}  // namespace
}  // namespace tamsora::test
