// The statement splitter against scripts whose ends the engines decide in ways a plain ";" search
// gets wrong: quotes, comments, trigger bodies, routine bodies, parentheses; and text fed in
// pieces that cut through them.
#include "runtime/sql_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsora::runtime {
namespace {

// Feeds the text in slices of piece bytes and drains the splitter after each one, so a statement
// is collected as soon as its end is known. The piece must not be 0: the loop would never advance.
std::vector<std::string> Split(TSQLDialect dialect, const std::string& text, std::size_t piece) {
  TSQLStatementSplitter splitter(dialect);
  std::vector<std::string> statements;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    // substr clamps at the end, so the last slice may be shorter: 8 bytes in pieces of 3 go in as
    // 3, 3 and 2.
    splitter.Feed(std::string_view(text).substr(at, piece));
    while (auto statement = splitter.TakeStatement()) statements.push_back(*statement);
  }
  // Text such as "select 1" has no ";" to end it; only Finish tells the splitter that nothing more
  // follows, so the queue is drained once more.
  splitter.Finish();
  while (auto statement = splitter.TakeStatement()) statements.push_back(*statement);
  return statements;
}

// Statements holds the expected texts in order, without the ";" that ended each.
struct TCase {
  TSQLDialect Dialect;
  std::string Text;
  std::vector<std::string> Statements;
};

TEST(SQLStatementSplitterTest, EndsStatementsWhereTheEngineEndsThem) {
  constexpr auto L = TSQLDialect::SQLite;
  constexpr auto P = TSQLDialect::PostgreSQL;
  // Blanks and comments ahead of a statement are dropped, while those after its first word stay:
  // "-- lead; in" disappears, but "select 1 -- tail;" keeps its comment and the newline before the
  // real ";".
  const std::vector<TCase> cases{
      {L, "select 1; select 2;", {"select 1", "select 2"}},
      {L, "select 1", {"select 1"}},
      {L, " ;; -- only a comment\n; /* and ; this */ ;", {}},
      {L,
       "insert into t values ('a;b', \"c;d\", [e;f], `g;h`); select 2",
       {"insert into t values ('a;b', \"c;d\", [e;f], `g;h`)", "select 2"}},
      {L,
       "-- lead; in\nselect 1 -- tail;\n; select 2 /* ; */;",
       {"select 1 -- tail;\n", "select 2 /* ; */"}},
      {L, "select 4-;select 5/;", {"select 4-", "select 5/"}},
      {L,
       "create trigger tr after insert on t begin insert into u values (1); update u set a = 2; "
       "end; select 3;",
       {"create trigger tr after insert on t begin insert into u values (1); update u set a = 2; "
        "end",
        "select 3"}},
      {L,
       "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; END;x;",
       {"CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; END", "x"}},
      {L,
       "create table trigger_log (a); create table end (b);",
       {"create table trigger_log (a)", "create table end (b)"}},
      {P,
       "select $$a;b$$; select $t$ ; $t$; select E'\\';'; select 1",
       {"select $$a;b$$", "select $t$ ; $t$", "select E'\\';'", "select 1"}},
      {P,
       "select /* a /* nested ; */ still ; */ 1; select 2",
       {"select /* a /* nested ; */ still ; */ 1", "select 2"}},
      {P,
       "create rule r as on insert to t do (insert into u values (1); insert into u values (2)); x",
       {"create rule r as on insert to t do (insert into u values (1); insert into u values (2))",
        "x"}},
      {P,
       "create or replace function f() returns int language sql begin atomic select 1; "
       "select case when true then 2 end; end; select f();",
       {"create or replace function f() returns int language sql begin atomic select 1; "
        "select case when true then 2 end; end",
        "select f()"}},
      {P, "begin; select 1; end;", {"begin", "select 1", "end"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {c.Text.size(), std::size_t{1}, std::size_t{3}}) {
      EXPECT_EQ(Split(c.Dialect, c.Text, piece), c.Statements)
          << c.Text << " (fed " << piece << " bytes at a time)";
    }
  }
}

TEST(SQLStatementSplitterTest, TellsAStatementBegunFromNone) {
  TSQLStatementSplitter splitter(TSQLDialect::SQLite);
  splitter.Feed("  -- a comment\n");
  EXPECT_FALSE(splitter.InStatement());
  EXPECT_EQ(splitter.PendingBytes(), 0U);  // blanks between statements are not held
  // A first word opens a statement, but without a ";" there is nothing to take yet.
  splitter.Feed("select\n");
  EXPECT_TRUE(splitter.InStatement());
  EXPECT_FALSE(splitter.TakeStatement());
  splitter.Feed("1;\n");
  // The ";" closes the statement at once, even though its text has not been taken yet.
  EXPECT_FALSE(splitter.InStatement());
  // The newline fed inside the statement is kept, the ending ";" is not.
  EXPECT_EQ(splitter.TakeStatement(), "select\n1");
}

}  // namespace
}  // namespace tamsora::runtime
