/*
 * Runs the tamsora command-line tool the way a user would and compares its exit code, standard
 * output and standard error with exact text. A typical test creates tables through exec, runs the
 * command under test, then reads the database back through query, so results are judged by what
 * the tool itself reports. Input files are written into the temporary directory Temp just before
 * the run that needs them, and later steps often depend on rows or columns that earlier ones left
 * behind. Refusal tests take a snapshot of the database first and compare it afterwards. Tests of
 * packets share a second fixture that adds sample rows and a cell-by-cell dump.
 */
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

// Must equal the condition query in the configuration that Init reads, because init prints that
// text after "checked: " and two expectations are built from it.
constexpr const char* kCategoryQuery = "select * from product limit 1";

TEST_F(ToolTest, PrintsRowsInEveryFormatFromAnEncryptedDatabase) {
  CreateProducts();
  // The second name holds both a comma and double quotes, so one row exercises the rules of all
  // three formats: csv wraps the field and doubles its quotes, json escapes them with backslashes,
  // and the table prints them bare. In the table that name sets the column width: it has 16
  // characters, so the rule below the header has 18 dashes, one more on either side. Numbers are
  // aligned right, text left.
  const struct {
    std::string Format;
    std::string Expected;
  } cases[] = {
      {"table",
       "id | name             | price\n"
       "---+------------------+------\n"
       " 1 | Tea              |   3.5\n"
       " 2 | Coffee, \"ground\" |  7.25\n"
       " 3 | Cocoa            |   4.8\n"
       "(3 rows)\n"},
      {"csv", "id,name,price\r\n1,Tea,3.5\r\n2,\"Coffee, \"\"ground\"\"\",7.25\r\n3,Cocoa,4.8\r\n"},
      {"json",
       "[\n  {\"id\":1,\"name\":\"Tea\",\"price\":3.5},\n"
       "  {\"id\":2,\"name\":\"Coffee, \\\"ground\\\"\",\"price\":7.25},\n"
       "  {\"id\":3,\"name\":\"Cocoa\",\"price\":4.8}\n]\n"},
  };
  for (const auto& entry : cases) {
    const auto run = OnShop(
        "query", {"select id, name, price from product order by id", "--format", entry.Format});
    EXPECT_EQ(run.ExitCode, 0) << entry.Format << ": " << run.Err;
    EXPECT_EQ(run.Out, entry.Expected) << entry.Format;
    EXPECT_EQ(run.Err, "") << entry.Format;
  }
  // The file on disk is not a plain database, and the wrong key reads nothing.
  EXPECT_NE(ReadFile(Temp.Path() / "shop.db").substr(0, 15), "SQLite format 3");
  // The third argument sets the tool's environment, here with a different key. SQLCipher does not
  // test a key when it is set; the mismatch shows at the first read of the file, so the statement
  // has to touch a table for the error to appear.
  const auto wrongKey =
      OnShop("query", {"select count(*) from product"}, {{"TAMSORA_KEY", "wrong"}});
  EXPECT_EQ(wrongKey.ExitCode, 1);
  EXPECT_NE(wrongKey.Err.find("file is encrypted or is not a database"), std::string::npos)
      << wrongKey.Err;
}

// Text with line breaks would break the table's rows, raw bytes the terminal: the table escapes
// the one, and every format writes binary columns as hex.
TEST_F(ToolTest, KeepsTableRowsOnOneLineAndWritesBinaryAsHex) {
  // The break is made with char(10) inside SQL, so the stored text holds a real newline. The blob
  // holds a zero byte and 0a, a newline as well, so it would damage the output if it were written
  // raw.
  const auto created =
      OnShop("exec", {"create table note (body text, data blob)",
                      "insert into note values ('two' || char(10) || 'lines', x'00ff0a')"});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  // The table counts the escaped text for its width: "two\nlines" takes 10 characters with the
  // backslash and the n. In csv the real line break stays inside a quoted field, and json uses its
  // own escape for it.
  const struct {
    std::string Format;
    std::string Expected;
  } cases[] = {
      {"table", "body       | data\n-----------+---------\ntwo\\nlines | 0x00ff0a\n(1 row)\n"},
      {"csv", "body,data\r\n\"two\nlines\",0x00ff0a\r\n"},
      {"json", "[\n  {\"body\":\"two\\nlines\",\"data\":\"0x00ff0a\"}\n]\n"},
  };
  for (const auto& entry : cases) {
    const auto run = OnShop("query", {"select body, data from note", "--format", entry.Format});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, entry.Expected) << entry.Format;
  }
}

TEST_F(ToolTest, PagesThroughTheResultWithLimitAndOffset) {
  CreateProducts();
  // CreateProducts leaves the ids 1, 2 and 3. An offset skips rows before the limit counts, so
  // limit 1 with offset 1 gives id 2. A limit of 0 and an offset past the end are no errors: the
  // header is printed alone and the exit code stays 0.
  const struct {
    Arguments Paging;
    std::string Ids;
  } cases[] = {
      {{"--limit", "2"}, "id\r\n1\r\n2\r\n"},
      {{"--offset", "1"}, "id\r\n2\r\n3\r\n"},
      {{"--limit", "1", "--offset", "1"}, "id\r\n2\r\n"},
      {{"--limit", "0"}, "id\r\n"},
      {{"--offset", "5"}, "id\r\n"},
  };
  for (const auto& entry : cases) {
    Arguments rest{"select id from product order by id"};
    rest.insert(rest.end(), entry.Paging.begin(), entry.Paging.end());
    const auto run = OnShop("query", rest);  // csv: standard output is no terminal
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, entry.Ids) << entry.Paging.front();
  }
}

// Every failure is one line on stderr, and the exit code tells a data error (1) from a usage or
// configuration error (2).
TEST_F(ToolTest, FailuresExitWithTheirCodeAndOneLineNamingTheFault) {
  CreateProducts();
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the tool is started. The same form is used for the other input files.
  // This configuration names the SQLite library without encryption.
  std::ofstream(Temp.File("plain.json"))
      << "{\"objects\": {\"shop\": {\"class\": \"TSQLiteDataProvider\", \"LibName\": \""
      << kPlainSqliteLibrary << "\", \"DataBaseFile\": \"shop.db\"}}}";
  std::ofstream(Temp.File("broken.json")) << "{\"objects\": {";
  // Says is searched for anywhere in the message, so the empty string for broken.json matches any
  // text; that case checks the exit code and the shape of the message. The first two cases reach
  // the database and fail there with 1: product has no sibling called missing, and id 1 is already
  // taken. The others end with 2, among them "  ; ", which counts as an empty statement, and
  // --key, which is refused as an option.
  const struct {
    Arguments Line;
    int ExitCode;
    std::string Says;
  } cases[] = {
      {{"query", "--config", Config, "--provider", "shop", "select * from missing"},
       1,
       "no such table: missing"},
      {{"exec", "--config", Config, "--provider", "shop", "insert into product values (1, 'x', 1)"},
       1,
       "UNIQUE constraint failed"},
      {{"query", "--provider", "shop", "select 1"}, 2, "--config is required"},
      {{"query", "--config", Config, "--provider", "nobody", "select 1"}, 2, "nobody"},
      {{"query", "--config", Temp.File("broken.json"), "--provider", "shop", "select 1"}, 2, ""},
      {{"query", "--config", Temp.File("plain.json"), "--provider", "shop", "select 1"},
       2,
       "an encryption-enabled SQLite build (such as SQLCipher) is needed"},
      {{"query", "--config", Config, "--provider", "shop", "--format", "xls", "select 1"},
       2,
       "--format"},
      {{"query", "--config", Config, "--provider", "shop", "--key", "secret", "select 1"},
       2,
       "--key"},
      {{"query", "--config", Config, "--provider", "shop", "  ; "}, 2, "empty"},
      {{"query", "--config", Config, "--provider", "shop", "--ask-key", "select 1"}, 2, "terminal"},
      {{"frobnicate"}, 2, "frobnicate"},
  };
  for (const auto& entry : cases) {
    const auto run = Tool(entry.Line);
    // Names the case in failure messages by its command and its last argument, which is the
    // statement in most lines.
    const std::string line = entry.Line.front() + " " + entry.Line.back();
    EXPECT_EQ(run.ExitCode, entry.ExitCode) << line << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << line;
    // Has to stop the test before the next check: for an empty string size() - 1 wraps round to
    // npos, which is also what find returns, so the one-line comparison would pass without any
    // message.
    ASSERT_FALSE(run.Err.empty()) << line;
    // The first line break must be the last character. A second line would put an earlier break in
    // front of it, and a message without a final break makes find return npos; both fail here.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << line << ": not one line: " << run.Err;
    // Searching backwards from position 0 can match at the start only, so a result of 0 means that
    // the text begins with this prefix.
    EXPECT_EQ(run.Err.rfind("tamsora: ", 0), 0U) << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << line << ": " << run.Err;
  }
}

TEST_F(ToolTest, ExecRunsItsStatementsAllOrNothing) {
  CreateProducts();
  // The good statement comes first on purpose: id 10 goes in, then id 1 collides with the row from
  // CreateProducts. With the order reversed the exec would stop at once and there would be nothing
  // to undo.
  const auto failed = OnShop("exec", {"insert into product values (10, 'Mate', 5)",
                                      "insert into product values (1, 'Tea again', 1)"});
  EXPECT_EQ(failed.ExitCode, 1);
  const auto count = OnShop("query", {"select count(*) as n from product"});
  EXPECT_EQ(count.Out, "n\r\n3\r\n") << "the first statement of a failed exec was kept";

  // The same two statements without the surrounding transaction: the insert of id 10 now survives
  // the failure of the second, so the count rises from 3 to 4 although the exit code is still 1.
  const auto single =
      OnShop("exec", {"--no-transaction", "insert into product values (10, 'Mate', 5)",
                      "insert into product values (1, 'Tea again', 1)"});
  EXPECT_EQ(single.ExitCode, 1);
  EXPECT_EQ(OnShop("query", {"select count(*) as n from product"}).Out, "n\r\n4\r\n");
}

// Whatever a user passes as --arg to query or exec is bound as a value: quotes, comment starts
// and stacked statements match nothing and change nothing, and a stored value reads back as
// itself.
TEST_F(ToolTest, QueryAndExecBindEveryArgumentAsAValueSoInjectionChangesNothing) {
  CreateProducts();
  // The snapshot is taken once and compared after each value, so a change is reported with the
  // value that caused it.
  const std::string before = DatabaseContents();
  for (const std::string value :
       {"Tea' or '1'='1", "Tea'; drop table product; --",
        "x' union select sql from sqlite_master --", "1 or 1=1", "0; delete from product",
        "Tea\" or \"1\"=\"1", "-- Tea", "Tea /* */"}) {
    const auto found =
        OnShop("query", {"select count(*) as n from product where name = ?", "--arg", value});
    EXPECT_EQ(found.ExitCode, 0) << value << ": " << found.Err;
    EXPECT_EQ(found.Out, "n\r\n0\r\n") << value;
    // ?1 appears twice but is one parameter, so a single --arg fills both places. Comparing with
    // id covers values such as "1 or 1=1", which would select rows if they were pasted next to a
    // number without quotes. SQLite converts text for an integer column only when the whole text
    // is a number, so as a bound value it equals no id. A match would show as a price raised by 1.
    const auto updated =
        OnShop("exec",
               {"update product set price = price + 1 where name = ?1 or id = ?1", "--arg", value});
    EXPECT_EQ(updated.ExitCode, 0) << value << ": " << updated.Err;
    EXPECT_EQ(DatabaseContents(), before) << value;
  }
  // Several statements: each one with parameters takes the values, one without ignores them;
  // the engine's affinity makes the text "10" the integer key. --arg=VALUE takes a leading "-".
  const std::string hostile = "Mate'); drop table product; --";
  // The three values go to the insert alone. The update has no parameters and must still run,
  // which the last check of this test confirms. The price needs the form with the equals sign
  // because "-1.5" as a separate word would look like an option.
  const auto inserted = OnShop("exec", {"insert into product values (?1, ?2, ?3)",
                                        "update product set price = price * 2 where id = 1",
                                        "--arg", "10", "--arg", hostile, "--arg=-1.5"});
  ASSERT_EQ(inserted.ExitCode, 0) << inserted.Err;
  // The argument "10" is text here too and is converted for the comparison with the integer
  // column. typeof proves that the stored key is an integer and not the text that was passed.
  const auto read = OnShop("query", {"select id, typeof(id) as k, name, price from product where "
                                     "id >= ? order by id",
                                     "--arg", "10", "--limit", "1"});
  EXPECT_EQ(read.ExitCode, 0) << read.Err;
  // The name has quotes, a semicolon and dashes but no comma, double quote or line break, so csv
  // writes it without quoting and it can be compared as it was passed.
  EXPECT_EQ(read.Out, "id,k,name,price\r\n10,integer," + hostile + ",-1.5\r\n");
  // Tea cost 3.5 and the second statement doubled it; 7.0 is printed as 7.
  EXPECT_EQ(OnShop("query", {"select price from product where id = 1"}).Out, "price\r\n7\r\n");
}

// A statement whose parameters do not match the --arg values runs not at all: exit 1 and the
// provider's message, and a transaction of several statements keeps nothing.
TEST_F(ToolTest, QueryAndExecRefuseArgumentsThatDoNotMatchTheParameters) {
  CreateProducts();
  const std::string before = DatabaseContents();
  // Line holds the command word and what follows the configuration options. "select ?2" counts as
  // two parameters because SQLite takes the highest number used, even though ?1 is absent. Too few
  // values and too many are both refused, and the message switches between singular and plural for
  // each count separately.
  const struct {
    Arguments Line;
    std::string Says;
    // The default lets the first four cases leave the member out. It is filled in only where exec
    // has more than one statement and must say which one failed.
    std::string Statement = "";  // how a statement of several is named before the message
  } cases[] = {
      {{"query", "select ? as v"}, "the statement has 1 parameter and 0 --arg values were given"},
      {{"query", "select ?1, ?2", "--arg", "a"},
       "the statement has 2 parameters and 1 --arg value was given"},
      {{"query", "select ?2", "--arg", "a", "--arg", "b", "--arg", "c", "--limit", "1"},
       "the statement has 2 parameters and 3 --arg values were given"},
      {{"exec", "insert into product values (?, ?, ?)", "--arg", "9", "--arg", "Mate"},
       "the statement has 3 parameters and 2 --arg values were given"},
      {{"exec", "insert into product values (9, 'Mate', 1)", "delete from product where id = ?"},
       "the statement has 1 parameter and 0 --arg values were given",
       "statement 2 (delete from product where id = ?) failed: "},
  };
  for (const auto& entry : cases) {
    // Puts the configuration options directly after the command word, then appends the rest from
    // the second element on, so the command is not repeated.
    Arguments line{entry.Line.front(), "--config", Config, "--provider", "shop"};
    line.insert(line.end(), entry.Line.begin() + 1, entry.Line.end());
    const auto run = Tool(line);
    EXPECT_EQ(run.ExitCode, 1) << entry.Line[1] << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << entry.Line[1];
    // With a single statement the count message follows the program's prefix directly; with
    // several, the number and text of the failed statement stand between them. Matching from
    // position 0 checks that nothing else comes first.
    EXPECT_EQ(run.Err.rfind("tamsora: " + entry.Statement + "the statement has ", 0), 0U)
        << run.Err;
    EXPECT_NE(run.Err.find("Could not bind SQL parameters. "), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "not one line: " << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << entry.Line[1] << ": " << run.Err;
  }
  // One comparison after the loop is enough, since a row kept by any case would still be there.
  // The last case matters most: its first statement inserts id 9 and needs no values, yet it must
  // leave no row.
  EXPECT_EQ(DatabaseContents(), before);
}

TEST_F(ToolTest, TakesTheKeyFromTheNamedVariableOrTheConfigurationButNeverShowsIt) {
  // Created under a key held in a variable of the user's choosing.
  auto created = OnShop("exec", {"--key-env", "SHOP_KEY", "create table t (v text)"},
                        {{"SHOP_KEY", "from-variable"}, {"TAMSORA_KEY", "ignored"}});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  // Opens the same file without --key-env. The database was created under the value of SHOP_KEY,
  // so the usual key must fail; success would mean that the named variable had been passed over
  // when the table was created.
  EXPECT_EQ(OnShop("query", {"select count(*) as n from t"}).ExitCode, 1)
      << "TAMSORA_KEY opened it";

  // The same key in the configuration; no variable at all.
  std::string config = ReadFile(Config);
  // Places the new member in front of an existing one of the same object, so the trailing comma
  // keeps the JSON valid. The configuration has to contain "Readonly" in quotes: otherwise find
  // returns npos and insert throws.
  config.insert(config.find("\"Readonly\""), "\"Password\": \"from-variable\", ");
  std::ofstream(Temp.File("keyed.json")) << config;
  // An empty name after --key-env turns the environment off as a source of the key, so the run can
  // succeed only through the Password in the file. The -v is there for the two checks on the log
  // below.
  const auto keyed = Tool({"query", "--config", Temp.File("keyed.json"), "--provider", "shop",
                           "--key-env", "", "-v", "select count(*) as n from t"});
  EXPECT_EQ(keyed.ExitCode, 0) << keyed.Err;
  EXPECT_EQ(keyed.Out, "n\r\n0\r\n");
  // --verbose reports the statements, never the key.
  EXPECT_NE(keyed.Err.find("select count(*)"), std::string::npos) << keyed.Err;
  // The key is the one piece of text that must be absent from the whole of standard error, even
  // though logging is on and the key came from the configuration.
  EXPECT_EQ(keyed.Err.find("from-variable"), std::string::npos) << keyed.Err;
}

// A configuration written for a host (its provider's Log refers to "log") works with the tool,
// and the provider's report that no DataBaseFile is set reaches the user once, as a warning.
TEST_F(ToolTest, WarnsOnceThatAProviderWithoutDataBaseFileWorksOnATemporaryDatabase) {
  std::ofstream(Temp.File("temporary.json"))
      << "{\"objects\": {\"scratch\": {\"class\": \"TSQLiteDataProvider\", \"LibName\": \""
      << kSqlCipherLibrary << "\", \"Log\": {\"ref\": \"log\"}}}}";
  // Both statements go through one run because the temporary database ends with it; a second run
  // would not find the table.
  const auto run = Tool({"exec", "--config", Temp.File("temporary.json"), "--provider", "scratch",
                         "create table t (v integer)", "insert into t values (1)"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Comparing the whole of standard error is what proves "once": a repeated warning or any further
  // log line would make the texts differ.
  EXPECT_EQ(run.Err,
            "tamsora: warning: DataBaseFile is not set: the provider works on a temporary "
            "database that is lost when it closes\n");
}

TEST_F(ToolTest, ReadsTheStatementFromStandardInput) {
  CreateProducts();
  // The lone "-" in place of the statement makes the tool read it from standard input, which is
  // the third argument of this helper. The statement spans several lines and ends with a break, so
  // it must be read to the end of the input and not just to the first newline.
  const auto run = Tool({"query", "--config", Config, "--provider", "shop", "--format", "csv", "-"},
                        {}, "select name\nfrom product\nwhere id = 3\n");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "name\r\nCocoa\r\n");
}

// With stderr not a terminal, a long result shows no progress line (nothing but the rows).
TEST_F(ToolTest, ShowsNoProgressWhenStderrIsNoTerminal) {
  // The recursive query starts at 1 and adds 1 while x is below 20000, so the last value it yields
  // is 20000 and the table holds exactly that many rows without any input file.
  const auto created = OnShop(
      "exec", {"create table n (v integer)",
               "insert into n with recursive c(x) as (select 1 union all select x + 1 from c "
               "where x < 20000) select x from c"});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  const auto run = OnShop("query", {"select v from n", "--format", "table"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  // The row count in the table's last line shows that the result was printed to its end, so the
  // empty standard error is not simply that of a run cut short.
  EXPECT_NE(run.Out.find("(20000 rows)"), std::string::npos);
}

// On a terminal (a real pseudo-terminal through script(1)) a long result shows the progress
// line, which --quiet switches off.
TEST_F(ToolTest, ShowsProgressOnATerminalUnlessQuiet) {
  const auto created = OnShop(
      "exec", {"create table n (v integer)",
               "insert into n with recursive c(x) as (select 1 union all select x + 1 from c "
               "where x < 300000) select x from c"});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  // script takes the command as one string and hands it to a shell, so the SQL is put in single
  // quotes to stay one argument. csv is named explicitly because standard output is a terminal in
  // this run.
  const std::string query = std::string(TAMSORA_TOOL) + " query --config " + Config +
                            " --provider shop --format csv 'select v from n'";
  // A carriage return followed by the terminal sequence that erases to the end of the line: this
  // is how the progress line overwrites itself, and finding it in the output is how the test
  // recognises progress.
  const std::string clearLine = "\r\033[K";
  // -q drops script's own messages, -e passes on the exit code of the command, -c gives the
  // command, and /dev/null takes the place of the recording. The pseudo-terminal joins both output
  // streams, so progress is looked for in Out and not in Err. The key is passed here because the
  // call does not go through OnShop.
  const auto shown = RunProgram("/usr/bin/script", {"-qec", query, "/dev/null"},
                                {{"TAMSORA_KEY", "correct horse"}});
  EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
  EXPECT_NE(shown.Out.find(clearLine + "rows "), std::string::npos) << "no progress line";
  const auto quiet = RunProgram("/usr/bin/script", {"-qec", query + " --quiet", "/dev/null"},
                                {{"TAMSORA_KEY", "correct horse"}});
  EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
  // Looks for the erase sequence without the carriage return, so a line redrawn in a slightly
  // different form is caught too. The next check finds the last value, which shows that the rows
  // themselves were still written.
  EXPECT_EQ(quiet.Out.find("\033[K"), std::string::npos) << "progress despite --quiet";
  EXPECT_NE(quiet.Out.find("300000"), std::string::npos);
}

// The sample's initializer adds a column the first time; afterwards its condition says done,
// and init says that nothing was applied.
TEST_F(ToolTest, InitAppliesTheUpgradeOnceAndThenReportsNothingToApply) {
  CreateStockedProducts();
  const auto first = Init(Config);
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  // The report keeps the order of the work: the condition that was checked, each statement as it
  // ran, then the count. The second statement reads the column that the first one adds, so they
  // cannot change places.
  EXPECT_EQ(first.Out,
            std::string("checked: ") + kCategoryQuery +
                "\n"
                "ran: alter table product add column category text\n"
                "ran: update product set category = case name when 'Cocoa' then 'cocoa' else "
                "'brew' end\n"
                "applied 2 statements in one transaction\n");
  EXPECT_EQ(first.Err, "");
  const auto categories =
      OnShop("query", {"select name, category from product order by id", "--format", "csv"});
  EXPECT_EQ(categories.Out, "name,category\r\nTea,brew\r\nCoffee,brew\r\nCocoa,cocoa\r\n");

  // Runs against the database that the first init changed. The condition is checked again, but no
  // "ran:" line may follow it, and having nothing to do counts as success.
  const auto again = Init(Config);
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(again.Out, std::string("checked: ") + kCategoryQuery +
                           "\nnothing to apply: no initialization's conditions held\n");
}

// An initializer that fails is swallowed by the module while the connection is configured; the
// tool still tells the user, exits 1, and the database keeps nothing of it.
TEST_F(ToolTest, InitReportsAFailedUpgradeAndTheDatabaseKeepsNothingOfIt) {
  std::string failing = ReadFile(Config);
  const std::string update = "update product set category = case";
  // Changes the table name in the second statement alone. The first one still succeeds, so there
  // is an added column to roll back when the second fails. replace throws if the configuration no
  // longer contains this text.
  failing.replace(failing.find(update), update.size(), "update missing set category = case");
  std::ofstream(Temp.File("failing.json")) << failing;

  // Before the table exists the condition query itself fails: nothing runs.
  const auto unchecked = Init(Config);
  // This init ran before CreateStockedProducts, and that order is the point of the case: without
  // the product table even the condition query has nothing to read. The failure is reported apart
  // from a rollback because no statement was started.
  EXPECT_EQ(unchecked.ExitCode, 1);
  EXPECT_EQ(unchecked.Out, "");
  EXPECT_EQ(unchecked.Err,
            "tamsora: the initializer could not check its conditions, nothing ran: Error "
            "executing SQL. Error [1]: SQL error or missing database. \"select * from product "
            "limit 1\": no such table: product\n");

  CreateStockedProducts();
  const std::string before = DatabaseContents();
  const auto rolledBack = Init(Temp.File("failing.json"));
  EXPECT_EQ(rolledBack.ExitCode, 1);
  // The "ran:" line is printed even though its effect is undone later, so such a line does not
  // mean that a change was kept. The line starting with "applied" is what stands for a commit, and
  // the next check makes sure that it is missing.
  EXPECT_NE(rolledBack.Out.find("ran: alter table product add column category text\n"),
            std::string::npos)
      << rolledBack.Out;
  EXPECT_EQ(rolledBack.Out.find("applied"), std::string::npos) << rolledBack.Out;
  EXPECT_EQ(rolledBack.Err.rfind("tamsora: the initializer rolled its statements back: ", 0), 0U)
      << rolledBack.Err;
  EXPECT_NE(rolledBack.Err.find("no such table: missing"), std::string::npos) << rolledBack.Err;
  EXPECT_EQ(rolledBack.Err.find('\n'), rolledBack.Err.size() - 1) << "one line, no warning too";
  EXPECT_EQ(DatabaseContents(), before) << "the added column survived the rollback";

  // The wrong key reads no condition either.
  const auto wrongKey = Tool({"init", "--config", Config, "--connection", "shop-connection"},
                             {{"TAMSORA_KEY", "wrong"}});
  EXPECT_EQ(wrongKey.ExitCode, 1);
  EXPECT_NE(wrongKey.Err.find("file is encrypted or is not a database"), std::string::npos)
      << wrongKey.Err;
}

TEST_F(ToolTest, RunPrintsAMappedQueryWithItsArgumentsInEveryFormatAndPages) {
  CreateStockedProducts();
  // by-category needs the column that the upgrade adds: Tea and Coffee become "brew" and Cocoa
  // becomes "cocoa", which explains the rows expected below.
  ASSERT_EQ(Init(Config).ExitCode, 0);
  // Without --format the output is csv, since standard output is no terminal. "-a" is the short
  // form of --arg, and "BY-NAME" finds the statement that is configured in lower case. A value
  // without a match gives the header alone and exit code 0. Limit and offset work as they do for
  // query.
  const struct {
    Arguments Line;
    std::string Expected;
  } cases[] = {
      {{"by-category", "--arg", "brew", "--format", "table"},
       "name   | price\n-------+------\nCoffee |  7.25\nTea    |   3.5\n(2 rows)\n"},
      {{"by-category", "--arg", "brew"}, "name,price\r\nCoffee,7.25\r\nTea,3.5\r\n"},
      {{"by-category", "-a", "cocoa", "--format", "json"},
       "[\n  {\"name\":\"Cocoa\",\"price\":4.8}\n]\n"},
      {{"by-category", "--arg", "brew", "--limit", "1"}, "name,price\r\nCoffee,7.25\r\n"},
      {{"by-category", "--arg", "brew", "--offset", "1"}, "name,price\r\nTea,3.5\r\n"},
      {{"BY-NAME", "--arg", "Cocoa"}, "id,name,stock\r\n3,Cocoa,15\r\n"},
      {{"by-name", "--arg", "Mate"}, "id,name,stock\r\n"},
  };
  for (const auto& entry : cases) {
    const auto run = OnCatalogue(entry.Line);
    EXPECT_EQ(run.ExitCode, 0) << entry.Line.front() << ": " << run.Err;
    EXPECT_EQ(run.Out, entry.Expected) << entry.Line.back();
    EXPECT_EQ(run.Err, "") << entry.Line.back();
  }
}

// A statement runs through --exec and prints nothing; without --exec a statement that returns
// no columns has run once all the same and prints nothing either (no header of nothing).
TEST_F(ToolTest, RunExecutesAMappedStatementOnce) {
  CreateStockedProducts();
  const auto restocked = OnCatalogue({"restock", "--exec", "--arg", "Cocoa", "--arg", "10"});
  EXPECT_EQ(restocked.ExitCode, 0) << restocked.Err;
  EXPECT_EQ(restocked.Out, "");
  const auto asQuery = OnCatalogue({"restock", "--arg", "Cocoa", "--arg", "5"});
  EXPECT_EQ(asQuery.ExitCode, 0) << asQuery.Err;
  EXPECT_EQ(asQuery.Out, "");
  // Cocoa starts with a stock of 15; the run with --exec adds 10 and the run without it adds 5,
  // which makes 30. A statement executed twice on the way to finding its columns would give 35.
  EXPECT_EQ(OnCatalogue({"by-name", "--arg", "Cocoa"}).Out, "id,name,stock\r\n3,Cocoa,30\r\n");
}

// Unknown IDs, too few values and contradicting options are refused with exit 2 before anything
// runs: not even the connection's initializer, which would add a column.
TEST_F(ToolTest, RunRefusesWhatCannotRunBeforeRunningAnything) {
  CreateStockedProducts();
  std::string unconnected = ReadFile(Config);
  // Has to match the configuration character for character, spaces included, because erase throws
  // when find returns npos. The comma at the end goes with the member, so what remains is valid
  // JSON.
  const std::string connection = "\"Connection\": { \"ref\": \"shop-connection\" },";
  unconnected.erase(unconnected.find(connection), connection.size());
  std::ofstream(Temp.File("unconnected.json")) << unconnected;
  std::ofstream(Temp.File("broken.json")) << "{\"objects\": {";
  const std::string before = DatabaseContents();
  // Naming an object of the wrong kind is noticed by the property it lacks: the provider "shop"
  // has no Connection, and the data control "catalogue" has no ProviderID. Parameters are numbered
  // from 0, so a statement that refers to Param[1] needs two values. The message for an unknown
  // statement lists the ones that exist.
  const struct {
    Arguments Line;
    std::string Says;
  } cases[] = {
      {{"run", "--config", Config, "--control", "catalog", "by-name", "--arg", "Tea"},
       "objects.catalog: no object is configured under this ID"},
      {{"run", "--config", Config, "--control", "shop", "by-name", "--arg", "Tea"},
       "objects.shop.Connection: not set"},
      {{"run", "--config", Temp.File("unconnected.json"), "--control", "catalogue", "by-name"},
       "objects.catalogue.Connection: not set; a data control needs { \"ref\": \"<connection "
       "ID>\" }"},
      {{"run", "--config", Config, "--control", "catalogue", "restock-all", "--exec"},
       "the SQL map of data control \"catalogue\" has no statement \"restock-all\" (its "
       "statements: by-category, by-name, restock)"},
      {{"run", "--config", Config, "--control", "catalogue", "restock", "--exec", "--arg", "Tea"},
       "statement \"restock\" refers to Param[1]: give 2 --arg values (1 given)"},
      {{"run", "--config", Config, "--control", "catalogue", "restock", "--exec", "--limit", "1",
        "--arg", "Tea", "--arg", "1"},
       "--exec excludes --limit"},
      {{"run", "--config", Config, "by-name"}, "--control is required"},
      {{"init", "--config", Config, "--connection", "catalogue"},
       "objects.catalogue.ProviderID: not set"},
      {{"init", "--config", Temp.File("broken.json"), "--connection", "shop-connection"},
       "broken.json: not valid JSON"},
  };
  for (const auto& entry : cases) {
    const auto run = Tool(entry.Line);
    const std::string line = entry.Line.front() + " " + entry.Line.back();
    EXPECT_EQ(run.ExitCode, 2) << line << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << line;
    EXPECT_EQ(run.Err.rfind("tamsora: ", 0), 0U) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << line << ": not one line: " << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << line << ": " << run.Err;
  }
  // Covers the initializer as well as the statements: had any of these runs opened the connection
  // far enough to upgrade it, the category column would show up as a difference.
  EXPECT_EQ(DatabaseContents(), before);

  // A connection without an initializer has nothing to initialize.
  std::string bare = ReadFile(Config);
  // The comma in front belongs to the text that is removed, as this member follows another one;
  // leaving it would make the file invalid JSON and the run would fail for a different reason,
  // also with exit code 2.
  const std::string initializer = ",\n      \"DBInitializer\": { \"ref\": \"add-category\" }";
  bare.erase(bare.find(initializer), initializer.size());
  std::ofstream(Temp.File("bare.json")) << bare;
  const auto uninitialized = Init(Temp.File("bare.json"));
  EXPECT_EQ(uninitialized.ExitCode, 2);
  EXPECT_EQ(uninitialized.Err,
            "tamsora: objects.shop-connection.DBInitializer: not set; the connection has no "
            "initializer to run\n");
}

// Whatever a user passes as --arg is a value: quotes, comment starts, stacked statements and
// blocks inside values change nothing but what the value compares with.
TEST_F(ToolTest, RunPlacesEveryArgumentAsAValueSoInjectionChangesNothing) {
  CreateStockedProducts();
  // The upgrade is applied before the snapshot. Otherwise the first run below could add the column
  // itself, and the comparison would report that as a change made by the value.
  ASSERT_EQ(Init(Config).ExitCode, 0);
  const std::string before = DatabaseContents();
  // A value that refers to itself is refused by the nesting bound (exit 1); every other value
  // only matches no product.
  const struct {
    // Unlike the values of query, these are written into the SQL text as quoted literals, so
    // quotes and comment signs are tested against that quoting. The value with bytes beyond ASCII
    // puts a two-byte character right before the quote. The last one contains the template's own
    // block syntax: as Param[0] it expands to itself again and again until the nesting bound stops
    // it.
    std::string Value;
    int ExitCode;
  } attempts[] = {
      {"Tea' or '1'='1", 0},
      {"Tea'; drop table product; --", 0},
      {"x' union select 1, sql, 1 from sqlite_master --", 0},
      {"1 or 1=1", 0},
      {"0; delete from product", 0},
      {"Tea\" or \"1\"=\"1", 0},
      {"Tea /* */ or 1=1", 0},
      {"-- Tea", 0},
      {"Te\xc3\xa4' or ''='", 0},
      {"#{Param[0]}' or '1'='1", 1},
  };
  for (const auto& attempt : attempts) {
    const std::string& value = attempt.Value;
    const auto byName = OnCatalogue({"by-name", "--arg", value});
    EXPECT_EQ(byName.ExitCode, attempt.ExitCode) << value << ": " << byName.Err;
    // A value that is accepted gives the header without rows; one that is refused must print
    // nothing at all, not even the header.
    EXPECT_EQ(byName.Out, attempt.ExitCode == 0 ? "id,name,stock\r\n" : "") << value;
    // As the name of an update, and as its amount (no number: a text that adds nothing).
    EXPECT_EQ(OnCatalogue({"restock", "--exec", "--arg", value, "--arg", "1000"}).ExitCode,
              attempt.ExitCode)
        << value;
    // (As Param[1] a value's own block refers to the name, which is no loop.)
    EXPECT_EQ(OnCatalogue({"restock", "--exec", "--arg", "Zzz", "--arg", value}).ExitCode, 0)
        << value;
    // Follows three runs with the same value: as a name to look up, as the name to restock and as
    // the amount. "Zzz" is no product, so the third run could change a row only if the amount
    // broke out of its quotes.
    EXPECT_EQ(DatabaseContents(), before) << value;
  }
  // The statement that ran is the template with the value quoted in place, and nothing else.
  const auto shown = OnCatalogue({"-v", "by-name", "--arg", "Tea' or '1'='1"});
  // The four quotes inside the value are doubled and one more stands at either end, so SQLite
  // reads a single literal. The line break at the end of the searched text shows that nothing
  // follows it in the statement.
  EXPECT_NE(shown.Err.find("SQL TSQLiteDataProvider: select id, name, stock from product where "
                           "name = 'Tea'' or ''1''=''1'\n"),
            std::string::npos)
      << shown.Err;
}

// The text of the indented block that follows marker in text (its lines without the indent).
std::string IndentedBlockAfter(const std::string& text, const std::string& marker) {
  // Starts at the first line after marker that is indented by four spaces; at always points to the
  // line break in front of such a line. For "m:\n\n    a\n    b\n\nx" and the marker "m:" the
  // result is "a\nb\n": the blank line after b ends the block. When marker is missing, both
  // searches return npos and the result is empty.
  std::size_t at = text.find("\n    ", text.find(marker));
  std::string block;
  while (at != std::string::npos && text.compare(at, 5, "\n    ") == 0) {
    const std::size_t end = text.find('\n', at + 1);
    // Five characters are skipped: the line break and the four spaces. If the text ends without a
    // final break, end is npos and substr stops at the end of the text, after which the loop ends
    // too.
    block += text.substr(at + 5, end - at - 5) + "\n";
    at = end;
  }
  return block;
}

// The guide's complete configuration with an initializer and a data control does what the guide
// says it does, run as the guide shows.
TEST_F(ToolTest, TheGuidesInitializerExampleWorksAsShown) {
  const std::string guide = ReadFile(TAMSORA_USER_GUIDE);
  const std::size_t section = guide.find("## The database initializer");
  // The 8 is the length of the opening fence: three backticks, the word json and a line break. The
  // configuration runs from there to the next three backticks, so it must be the first json block
  // under this heading.
  const std::size_t begin = guide.find("```json\n", section) + 8;
  const std::string config = guide.substr(begin, guide.find("```", begin) - begin);
  const std::string notes = Temp.File("notes.json");
  std::ofstream(notes) << config;

  const auto first = Init(notes, "notes-connection");
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  // The marker is a phrase from the guide's prose, and the indented block after it is the expected
  // output. Rewording that sentence in the guide therefore breaks this test just as a changed
  // output does.
  EXPECT_EQ(first.Out, IndentedBlockAfter(guide, "On a new database"));
  const auto again = Init(notes, "notes-connection");
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(again.Out, IndentedBlockAfter(guide, "Run again, the conditions say done"));
  // Guards the comparison above: a marker that is no longer found gives an empty block, which
  // would equal an empty output.
  ASSERT_NE(again.Out.find("nothing to apply"), std::string::npos);

  const auto added = Tool({"run", "--config", notes, "--control", "notebook", "--exec", "add",
                           "--arg", "first note", "--arg", "2027-01-01"});
  EXPECT_EQ(added.ExitCode, 0) << added.Err;
  // The percent signs are wildcards for SQL's like, so the value finds the note by a word in it.
  // The id 1 shows that the new note is the first row of a database that init left empty.
  const auto found = Tool({"run", "--config", notes, "--control", "notebook", "--format", "json",
                           "search", "--arg", "%note%"});
  EXPECT_EQ(found.Out, "[\n  {\"id\":1,\"body\":\"first note\"}\n]\n") << found.Err;
}

TEST_F(ToolTest, EveryCommandHasHelpThatNamesItsOptions) {
  // The texts are searched for one by one, so help may be reworded and rearranged freely, but an
  // option listed here must stay in the help of its command.
  const struct {
    Arguments Line;
    std::vector<std::string> Mentions;
  } cases[] = {
      {{"--help"},
       {"query", "exec", "run", "init", "export", "import", "config", "postgresql://",
        "Exit codes"}},
      {{"query", "--help"},
       {"--config", "--provider", "--format", "--limit", "--offset", "--ask-key", "--arg", "$1",
        "--module"}},
      {{"config", "new", "--help"}, {"database", "--key-env", "--quiet"}},
      {{"exec", "--help"}, {"--config", "--provider", "--no-transaction", "--key-env", "--arg"}},
      {{"run", "--help"}, {"--config", "--control", "--arg", "--exec", "--format", "--limit"}},
      {{"init", "--help"}, {"--config", "--connection", "--key-env", "--ask-key"}},
      {{"export", "--help"}, {"database", "--table", "--query", "--output", "--binary", "--quiet"}},
      {{"import", "--help"}, {"--table", "--input", "--quiet", "--ask-key"}},
      {{"apply", "--help"},
       {"database", "--config", "--provider", "--table", "--max-errors", "--conflict", "--quiet"}},
  };
  for (const auto& entry : cases) {
    const auto run = Tool(entry.Line);
    EXPECT_EQ(run.ExitCode, 0) << entry.Line.front();
    for (const auto& mention : entry.Mentions) {
      EXPECT_NE(run.Out.find(mention), std::string::npos) << entry.Line.front() << ": " << mention;
    }
  }
}

// Adds a source table with difficult values, an empty twin under a difficult name, and a dump that
// makes two tables comparable as text. Tests call CreateSamples first, export or import, then
// compare what CellsOf returns for both sides.
class PacketToolTest : public ToolTest {
 protected:
  // Every kind of value, NULL in every column of one row, under names that need quoting.
  void CreateSamples() {
    // The values sit at the borders of what a packet must carry: the largest and smallest 64-bit
    // integers, one integer just below the 32-bit range, 3.0, which must not turn into an integer,
    // and an empty text and an empty blob next to NULL. The text has characters of two, three and
    // four bytes in UTF-8, and the blobs contain a zero byte, a line break and both kinds of
    // quote.
    const auto run = OnShop(
        "exec", {"create table sample (n integer, \"big (one)\" integer, f real, t text, b blob)",
                 "insert into sample values (1, 9223372036854775807, 0.1, 'it''s \"quoted\" "
                 "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80', x'00ff0a27')",
                 "insert into sample values (null, null, null, null, null)",
                 "insert into sample values (-2147483649, -9223372036854775808, -1.5e300, '', x'')",
                 "insert into sample values (0, 42, 3.0, 'line' || char(10) || 'break <&>', x'22')",
                 "create table \"o'k \"\"copy\"\"\" (n integer, \"big (one)\" integer, f real, "
                 "t text, b blob)"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }
  // What every cell of a table holds, exactly: SQL literals and storage classes, row by row.
  std::string CellsOf(const std::string& table, const std::string& columns) {
    // Builds one SQL expression from the list: "n,t" becomes quote(n) || ':' || typeof(n) || ' '
    // || quote(t) || ':' || typeof(t). The list is split at commas, so a column name must not
    // contain one, and names that need quotes must bring them. quote turns NULL into the word
    // NULL; joining a real NULL would make the whole row NULL.
    std::string select;
    std::size_t start = 0;
    // The comparison includes the length so that a column at the very end is taken. For "n,t" the
    // positions are 0 and 2, then 4, which is past the length of 3 and ends the loop.
    while (start <= columns.size()) {
      std::size_t end = columns.find(',', start);
      if (end == std::string::npos) end = columns.size();
      const std::string column = columns.substr(start, end - start);
      select += (select.empty() ? "" : " || ' ' || ") +
                ("quote(" + column + ") || ':' || typeof(" + column + ")");
      start = end + 1;
    }
    // rowid gives the order of insertion, so a packet whose rows arrive in another order is
    // noticed as well.
    const auto run = OnShop(
        "query",
        {"select " + select + " as cells from " + table + " order by rowid", "--format", "csv"});
    // EXPECT is used because the fatal ASSERT forms cannot stand in a function that returns a
    // value; after a failure the output is returned as it is.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return run.Out;
  }
  static constexpr const char* kSampleColumns = "n,\"big (one)\",f,t,b";
  // The name of the copy as an SQL identifier, in double quotes with the inner ones doubled, for
  // use inside statements. CopyName is the same name in plain form, for --table, where the tool
  // does the quoting.
  static constexpr const char* kCopy = "\"o'k \"\"copy\"\"\"";
  const std::string CopyName = "o'k \"copy\"";
};

TEST_F(PacketToolTest, ExportThenImportKeepsEveryValueTypeAndNull) {
  CreateSamples();
  const std::string expected = CellsOf("sample", kSampleColumns);
  // Makes sure that the dump really contains the row of NULLs before it serves as the measure.
  // Without this check two dumps that both lost it would agree.
  ASSERT_NE(expected.find("NULL:null NULL:null NULL:null NULL:null NULL:null"), std::string::npos)
      << expected;
  // The ending of the output file selects the form: .xml gives text and .bin gives binary. With
  // any other name --binary asks for it, and the import then has to manage without a hint from the
  // name.
  const struct {
    std::string File;
    Arguments Extra;
    bool Binary;
  } cases[] = {
      {"sample.xml", {}, false},
      {"sample.bin", {}, true},
      {"sample.packet", {"--binary"}, true},
  };
  for (const auto& entry : cases) {
    const std::string file = Temp.File(entry.File);
    Arguments exportLine{"--table", "sample", "--output", file};
    exportLine.insert(exportLine.end(), entry.Extra.begin(), entry.Extra.end());
    const auto exported = OnShop("export", exportLine);
    ASSERT_EQ(exported.ExitCode, 0) << entry.File << ": " << exported.Err;
    EXPECT_EQ(exported.Err, "");
    // Compares two truth values: the file begins with an XML declaration exactly when the case
    // does not expect the binary form.
    EXPECT_EQ(ReadFile(file).rfind("<?xml ", 0) == 0, !entry.Binary) << entry.File;
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));

    // Empties the copy between the cases; without this the rows of earlier imports would remain
    // and the dump would grow with each case.
    ASSERT_EQ(OnShop("exec", {std::string("delete from ") + kCopy}).ExitCode, 0);
    const auto imported = OnShop("import", {"--table", CopyName, "--input", file});
    ASSERT_EQ(imported.ExitCode, 0) << entry.File << ": " << imported.Err;
    EXPECT_EQ(imported.Err, "");
    EXPECT_EQ(CellsOf(kCopy, kSampleColumns), expected) << entry.File;
  }
}

// A wide row's NULLs stay where they were, among many columns and at either end.
TEST_F(PacketToolTest, KeepsTheNullsOfATableOfManyColumns) {
  std::string columns;
  std::string values;
  std::string check;
  for (int i = 0; i < 250; ++i) {
    // The NULLs sit at both ends and in a run of three in the middle. Each of the other columns
    // holds its own index, so a value that moves by one column changes the text that is compared.
    const bool null = i == 0 || i == 99 || i == 100 || i == 101 || i == 249;
    columns += (i > 0 ? ", c" : "c") + std::to_string(i) + " integer";
    values += (i > 0 ? ", " : "") + (null ? std::string("null") : std::to_string(i));
    check += (i > 0 ? " || " : "") + ("coalesce(c" + std::to_string(i) + ", 'N')");
  }
  ASSERT_EQ(OnShop("exec", {"create table wide (" + columns + ")",
                            "insert into wide values (" + values + ")",
                            "create table wide_copy (" + columns + ")"})
                .ExitCode,
            0);
  const std::string file = Temp.File("wide.bin");
  ASSERT_EQ(OnShop("export", {"--table", "wide", "--output", file}).ExitCode, 0);
  ASSERT_EQ(OnShop("import", {"--table", "wide_copy", "--input", file}).ExitCode, 0);
  const std::string expected = OnShop("query", {"select " + check + " as r from wide"}).Out;
  // Column 0 is NULL and prints as N, followed by 1, 2 and 3 from the next columns, hence "N123".
  // Finding it shows that the query worked, as two failed queries would give equal outputs.
  EXPECT_NE(expected.find("N123"), std::string::npos) << expected;
  EXPECT_EQ(OnShop("query", {"select " + check + " as r from wide_copy"}).Out, expected);
}

// A query's rows, in either form: columns without a declared type, renamed ones, a subset.
TEST_F(PacketToolTest, ExportsTheRowsOfAQueryWithItsNulls) {
  CreateSamples();
  // total is declared as text although the exported count is a number, so the import is expected
  // to store '1' as text by the rules of the receiving column.
  ASSERT_EQ(OnShop("exec", {"create table picked (label text, total text, n integer)"}).ExitCode,
            0);
  const std::string file = Temp.File("picked.bin");
  // The statement ends with a comment, a line break and a semicolon, so export must cope with a
  // tail that would swallow anything added on the same line. Each n occurs once, which makes every
  // group one row and every total 1.
  const auto exported =
      OnShop("export", {"--query",
                        "select t as label, count(*) as total, n from sample group by n "
                        "order by n -- the last line is a comment\n;",
                        "--output", file});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  ASSERT_EQ(OnShop("import", {"--table", "picked", "--input", file}).ExitCode, 0);
  // SQLite sorts NULL before numbers, so the row of NULLs comes first, then -2147483649, 0 and 1.
  // The outer quotes and doubled inner ones in the last two rows come from csv, as their cells
  // contain a line break or double quotes.
  EXPECT_EQ(CellsOf("picked", "label,total,n"),
            "cells\r\nNULL:null '1':text NULL:null\r\n"
            "'':text '1':text -2147483649:integer\r\n"
            "\"'line\nbreak <&>':text '1':text 0:integer\"\r\n"
            "\"'it''s \"\"quoted\"\" \xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80':text '1':text "
            "1:integer\"\r\n");
}

TEST_F(PacketToolTest, XmlFormatOfAQueryLoadsBackThroughImport) {
  CreateSamples();
  const std::string query = "select n, f, t, b from sample where n is not null order by n";
  const auto printed = OnShop("query", {query, "--format", "xml"});
  ASSERT_EQ(printed.ExitCode, 0) << printed.Err;
  // Checks the start of the output only. The column n was declared as integer and is announced as
  // i8, the 64-bit type, which its values below the 32-bit range need.
  EXPECT_EQ(printed.Out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                              "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD "
                              "attrname=\"n\" fieldtype=\"i8\"/>",
                              0),
            0U)
      << printed.Out;
  std::ofstream(Temp.File("printed.xml")) << printed.Out;
  ASSERT_EQ(OnShop("exec", {"create table back (n integer, f real, t text, b blob)"}).ExitCode, 0);
  const auto imported = OnShop("import", {"--table", "back", "--input", Temp.File("printed.xml")});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  // quote is applied on both sides so that the comparison covers storage classes as well: it
  // writes text in quotes, blobs as x'..' and floats with a decimal point.
  const auto original =
      OnShop("query", {"select quote(n), quote(f), quote(t), quote(b) from sample "
                       "where n is not null order by n"});
  const auto copied =
      OnShop("query", {"select quote(n), quote(f), quote(t), quote(b) from back order by n"});
  EXPECT_EQ(copied.Out, original.Out);
}

// Values and names from a packet reach the table as themselves, never as SQL: quotes, a
// statement in a value, a NUL byte inside text, Booleans and floats that must stay floats.
TEST_F(PacketToolTest, ImportWritesEveryValueAsItselfNeverAsSql) {
  CreateSamples();
  ASSERT_EQ(OnShop("exec", {"create table \"h\"\"x'\" (\"b'\" integer, s text, f real)"}).ExitCode,
            0);
  // An XML attribute cannot be called b', so the rows use the attrname b_ and the fieldname
  // carries the real column name. The third row has no b_ at all, which stands for NULL.
  std::ofstream(Temp.File("hostile.xml"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
         "Version=\"2.0\"><METADATA><FIELDS><FIELD fieldname=\"b'\" attrname=\"b_\" "
         "fieldtype=\"boolean\"/><FIELD attrname=\"s\" fieldtype=\"string\" WIDTH=\"100\"/>"
         "<FIELD attrname=\"f\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
         "<ROW b_=\"TRUE\" s=\"a&#000;b\" f=\"1E20\"/>"
         "<ROW b_=\"FALSE\" s=\"x'); drop table sample; --\" f=\"3\"/>"
         "<ROW s=\"&apos;&apos;&quot;\" f=\"-2.5E-7\"/></ROWDATA></DATAPACKET>";
  const auto run = OnShop("import", {"--table", "h\"x'", "--input", Temp.File("hostile.xml")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const auto rows = OnShop("query", {"select quote(\"b'\") || ' ' || hex(s) || ':' || typeof(s) "
                                     "|| ' ' || quote(f) as r from \"h\"\"x'\" order by rowid"});
  // hex makes the zero byte visible: 610062 is a, zero, b. TRUE and FALSE arrive as 1 and 0, the f
  // of "3" stays the float 3.0, and 272722 is the two apostrophes and the double quote after the
  // entities were resolved.
  EXPECT_EQ(rows.Out,
            "r\r\n1 610062:text 1.0e+20\r\n"
            "0 7827293B2064726F70207461626C652073616D706C653B202D2D:text 3.0\r\n"
            "NULL 272722:text -2.5e-07\r\n");
  EXPECT_EQ(OnShop("query", {"select count(*) as n from sample"}).Out, "n\r\n4\r\n");
  // Every row goes through one statement text with parameters: no value is part of SQL.
  const auto shown =
      OnShop("import", {"-v", "--table", "h\"x'", "--input", Temp.File("hostile.xml")});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
  // The log must show the table and column names as quoted identifiers and a question mark for
  // each value. The trailing line break makes sure that the statement ends there.
  const std::string insert =
      "SQL TSQLiteDataProvider: insert into \"h\"\"x'\" (\"b'\", \"s\", \"f\") values (?, ?, ?)\n";
  std::size_t inserts = 0;
  // Continuing at at + 1 moves past the match just found, so the loop ends and each logged insert
  // is counted once; the packet has three rows, so three are expected.
  for (std::size_t at = shown.Err.find(insert); at != std::string::npos;
       at = shown.Err.find(insert, at + 1)) {
    ++inserts;
  }
  EXPECT_EQ(inserts, 3U) << shown.Err;
  // The value that contains these words went in as a parameter, and the log does not print
  // parameters, so the words must not appear anywhere in it.
  EXPECT_EQ(shown.Err.find("drop table"), std::string::npos) << shown.Err;
}

// A packet that does not load, that does not fit the table, or whose rows the table refuses
// changes nothing: exit 1, one line naming the fault, every row as it was.
TEST_F(PacketToolTest, ImportOfABadPacketExitsOneAndLeavesTheTableUnchanged) {
  CreateSamples();
  ASSERT_EQ(OnShop("exec", {"create table keyed (n integer primary key, t text)",
                            "insert into keyed values (7, 'kept')"})
                .ExitCode,
            0);
  ASSERT_EQ(OnShop("export", {"--table", "sample", "--output", Temp.File("good.xml")}).ExitCode, 0);
  ASSERT_EQ(OnShop("export", {"--table", "sample", "--output", Temp.File("good.bin")}).ExitCode, 0);
  const std::string xml = ReadFile(Temp.File("good.xml"));
  const std::string binary = ReadFile(Temp.File("good.bin"));
  // Rows 1 and 2 go in, row 3 repeats the key 7 that the table holds.
  const std::string clash =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
      "Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"i4\"/><FIELD "
      "attrname=\"t\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
      "<ROW n=\"1\" t=\"a\"/><ROW n=\"2\" t=\"b\"/><ROW n=\"7\" t=\"c\"/></ROWDATA></DATAPACKET>";
  // One XML packet is cut in half and the binary one loses its last three bytes, so a packet that
  // ends early must be refused as a whole. Plain text and an empty file are reported as faulty
  // XML. keyed has a column n but no "big (one)", which is why the message names the second
  // column.
  const struct {
    std::string Name;
    std::string Content;
    std::string Table;
    std::string Says;
  } cases[] = {
      {"cut.xml", xml.substr(0, xml.size() / 2), "sample", "XML data packet: "},
      {"cut.bin", binary.substr(0, binary.size() - 3), "sample", "Binary data packet: "},
      {"text.txt", "id,name\n1,Tea\n", "sample", "XML data packet: "},
      {"empty.xml", "", "sample", "XML data packet: "},
      {"other.xml", xml, "keyed", "\"big (one)\" is no column of table \"keyed\""},
      {"clash.xml", clash, "keyed", "UNIQUE constraint failed"},
      {"nosuch.xml", xml, "missing", "no such table: missing"},
  };
  // Both dumps are taken before the loop and compared after it, so the cases must leave no trace
  // even taken together. In the clash case two rows are accepted before the third fails, and those
  // two must be undone.
  const std::string sampleBefore = CellsOf("sample", kSampleColumns);
  const std::string keyedBefore = CellsOf("keyed", "n,t");
  for (const auto& entry : cases) {
    // Opened as binary so that the bytes of the cut packet reach the file unchanged.
    std::ofstream(Temp.File(entry.Name), std::ios::binary) << entry.Content;
    const auto run = OnShop("import", {"--table", entry.Table, "--input", Temp.File(entry.Name)});
    EXPECT_EQ(run.ExitCode, 1) << entry.Name << ": " << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << entry.Name << ": " << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << entry.Name << ": " << run.Err;
  }
  EXPECT_EQ(CellsOf("sample", kSampleColumns), sampleBefore);
  EXPECT_EQ(CellsOf("keyed", "n,t"), keyedBefore) << "a failed import kept some rows";
}

// A failed export leaves the file that was there as it was, and no partial file beside it.
TEST_F(PacketToolTest, FailedExportKeepsTheOldFileAndSaysWhatToFix) {
  CreateSamples();
  const std::string file = Temp.File("kept.xml");
  std::ofstream(file) << "old content";
  // Exit code 2 marks a request that cannot be right, such as two columns with one name or both
  // sources at once, and 1 a failure while working. The empty Says of the last case accepts any
  // message. The statement that creates a table returns no columns and so gives nothing to export.
  const struct {
    Arguments Line;
    int ExitCode;
    std::string Says;
  } cases[] = {
      {{"--table", "missing", "--output", file}, 1, "no such table: missing"},
      {{"--query", "select nothing from sample", "--output", file}, 1, "no such column"},
      {{"--query", "select n, n from sample", "--output", file}, 2, "distinct names"},
      {{"--query", "create table made (v integer)", "--output", file}, 1, "returns no columns"},
      {{"--output", file}, 2, "either --table or --query"},
      {{"--table", "sample", "--query", "select 1", "--output", file}, 2, "--table or --query"},
      {{"--table", "sample", "--output", Temp.File("no/such/dir.xml")}, 1, "cannot write"},
      {{"--table", "", "--output", file}, 2, ""},
  };
  for (const auto& entry : cases) {
    const auto run = OnShop("export", entry.Line);
    const std::string line = entry.Line.front() + " " + entry.Line[1];
    EXPECT_EQ(run.ExitCode, entry.ExitCode) << line << ": " << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << line << ": " << run.Err;
    EXPECT_NE(run.Err.find(entry.Says), std::string::npos) << line << ": " << run.Err;
    // The old content is checked after every case, including the one that writes to another path,
    // so the first command that damages the file is the one named in the failure.
    EXPECT_EQ(ReadFile(file), "old content") << line;
    EXPECT_FALSE(std::filesystem::exists(file + ".partial")) << line;
  }
  // The table must not exist, so counting its rows fails. A success would mean that the create
  // statement in the loop had been committed although its export was refused.
  EXPECT_EQ(OnShop("query", {"select count(*) from made"}).ExitCode, 1)
      << "a failed export left the effect of its statement";
}

// Long imports and exports show progress on a terminal only, and not with --quiet. The import is
// long enough (300,000 rows) for the line's first draw, which waits a tenth of a second.
TEST_F(PacketToolTest, ShowsPacketProgressOnlyOnATerminalUnlessQuiet) {
  const auto created = OnShop(
      "exec", {"create table n (v integer)", "create table copy (v integer)",
               "insert into n with recursive c(x) as (select 1 union all select x + 1 from c "
               "where x < 300000) select x from c"});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  const std::string file = Temp.File("n.bin");
  const auto exported = OnShop("export", {"--table", "n", "--output", file});
  EXPECT_EQ(exported.ExitCode, 0);
  // This export and the import below handle 300,000 rows without a terminal and double as
  // preparation: the file feeds the later imports, and the rows already count towards the total at
  // the end.
  EXPECT_EQ(exported.Err, "") << "progress while stderr is no terminal";
  const auto imported = OnShop("import", {"--table", "copy", "--input", file});
  EXPECT_EQ(imported.ExitCode, 0);
  EXPECT_EQ(imported.Err, "") << "progress while stderr is no terminal";

  const std::string import = std::string(TAMSORA_TOOL) + " import --config " + Config +
                             " --provider shop --table copy --input " + file;
  // The import writes nothing after its progress line: a line break ends the output.
  const std::string thenNewLine = "; status=$?; echo; exit $status";
  // The shell keeps the tool's exit code in status before echo replaces it and returns it at the
  // end; script then passes it on. Without this the check of the exit code would see the result of
  // echo.
  const auto shown = RunProgram("/usr/bin/script", {"-qec", import + thenNewLine, "/dev/null"},
                                {{"TAMSORA_KEY", "correct horse"}});
  EXPECT_EQ(shown.ExitCode, 0) << shown.Out;
  EXPECT_NE(shown.Out.find("\r\033[Krows "), std::string::npos) << "no progress line";
  // The number after the slash is the total, so the import must know how many rows the packet
  // holds before it has written them all.
  EXPECT_NE(shown.Out.find("/300000 "), std::string::npos) << "no total in the progress line";
  const auto quiet =
      RunProgram("/usr/bin/script", {"-qec", import + " --quiet" + thenNewLine, "/dev/null"},
                 {{"TAMSORA_KEY", "correct horse"}});
  EXPECT_EQ(quiet.ExitCode, 0) << quiet.Out;
  EXPECT_EQ(quiet.Out.find("\033[K"), std::string::npos) << "progress despite --quiet";
  // Three imports of 300,000 rows went into the same table: the one without a terminal, the one
  // with progress and the quiet one. The sum shows that none of them lost or repeated rows.
  EXPECT_EQ(OnShop("query", {"select count(*) as n from copy"}).Out, "n\r\n900000\r\n");
}

// The guide's configuration reference is generated from the module's class descriptors; a class
// or property that changed without the guide being regenerated shows here.
TEST(ToolReference, TheGuidesReferenceIsWhatTheModuleDescribes) {
  // The reference command takes no configuration and needs no database, so this test does without
  // the fixture.
  const auto run = RunProgram(TAMSORA_TOOL, {"reference"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("### TSQLiteDataProvider\n"), std::string::npos);
  // Items are described by the class their collection makes, not the one its Add declares, and
  // a collection with properties of its own is shown as the object it is configured as.
  for (const char* shown :
       {"| SQLMap | collection of TSQL | read/write | array of objects, see TSQL |", "### TSQL\n",
        "| ID | string |", "| ExecuteSQL | collection of TSQLItem |",
        "| Compares | collection of TCompareItem | read-only | object with `items`, see TCompares "
        "|",
        "| QuerySQL | string |", "| CompareType | TCompareType |"}) {
    EXPECT_NE(run.Out.find(shown), std::string::npos) << shown;
  }
  const std::string guide = ReadFile(TAMSORA_USER_GUIDE);
  const std::string begin = "<!-- reference:begin -->\n";
  const std::size_t start = guide.find(begin);
  const std::size_t end = guide.find("<!-- reference:end -->");
  // Both markers must exist before the text is cut out: with npos the sum and the difference in
  // substr would wrap round and select something else.
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The text between the markers is compared byte for byte with the tool's output. The line break
  // belongs to the first marker, so the generated part begins on the next line and runs up to the
  // start of the end marker.
  EXPECT_EQ(guide.substr(start + begin.size(), end - start - begin.size()), run.Out)
      << "docs/guide.md is out of date: run scripts/update_reference.sh";
}

}  // namespace
}  // namespace tamsora::test
