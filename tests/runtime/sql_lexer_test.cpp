// The lexer places the next byte as its dialect's engine would: doubled quotes stay inside their
// stretch, comments end where the engine ends them, the server's escape strings, dollar quotes
// and nested comments hold what they hold, and a pending quote or dash is decided by the byte
// after it, also when that byte comes in a later piece.
#include "runtime/sql_lexer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsora::runtime {
namespace {

// Feeds SQL text to the lexer and checks what the next byte would belong to: code, a kind of
// quoted text or a comment. Two tables, one for SQLite and one for PostgreSQL, run through the
// same helper, while the last tests read the lexer's half-matched state directly. The lexer keeps
// its state between Feed calls, so several inputs are split in the middle of a delimiter to show
// that the cut makes no difference.
struct TContextCase {
  std::vector<std::string_view> Pieces;
  TSQLContext Expected;
};

// Each case's pieces, fed in turn to a lexer of dialect, leave it in the case's context.
void ExpectContexts(std::span<const TContextCase> cases, TSQLDialect dialect) {
  for (const TContextCase& c : cases) {
    // A new lexer for each case keeps an open quote or comment from leaking into the next one.
    TSQLLexer lexer(dialect);
    std::string text;
    for (std::string_view piece : c.Pieces) {
      lexer.Feed(piece);
      text += piece;
    }
    EXPECT_EQ(lexer.Context(), c.Expected) << text;
  }
}

TEST(SQLLexer, ContextAfterTextMatchesSQLiteTokenizer) {
  using C = TSQLContext;
  const TContextCase cases[] = {
      {{"select "}, C::Code},
      {{"select 'a"}, C::SingleQuoted},
      {{"select 'a'"}, C::Code},
      {{"select 'a''"}, C::SingleQuoted},
      {{"select 'a'", "'b"}, C::SingleQuoted},
      {{"select 'a'", " b"}, C::Code},
      {{"select 'it''s "}, C::SingleQuoted},
      {{"select \"a\"\"b"}, C::DoubleQuoted},
      {{"select \"a'b"}, C::DoubleQuoted},
      {{"select 'a\"b"}, C::SingleQuoted},
      {{"select `a``b"}, C::BackQuoted},
      {{"select [a'b"}, C::Bracketed},
      {{"select [a]]"}, C::Code},
      {{"select 1 -", "- x"}, C::LineComment},
      {{"select 1 - - x"}, C::Code},
      {{"select 1 -- x\r"}, C::LineComment},
      {{"select 1 -- x\n"}, C::Code},
      {{"select 1 /", "* x"}, C::BlockComment},
      {{"select 1 /*/ x"}, C::BlockComment},
      {{"select 1 /* x **", "/"}, C::Code},
      {{"select 1 /* x ' -- "}, C::BlockComment},
      {{"select 1 -- x /* y"}, C::LineComment},
      {{"select '--' /* '*/ ' "}, C::SingleQuoted},
  };
  ExpectContexts(cases, TSQLDialect::SQLite);
}

TEST(SQLLexer, ContextAfterTextMatchesTheServersLexer) {
  using C = TSQLContext;
  const TContextCase cases[] = {
      {{"select E'a"}, C::EscapeQuoted},
      {{"select e'a\\'"}, C::EscapeQuoted},
      {{"select E'a\\\\'"}, C::Code},
      {{"select E'a''b"}, C::EscapeQuoted},
      {{"select 1E'a"}, C::EscapeQuoted},
      {{"select xE'a"}, C::SingleQuoted},
      {{"select E'a'\n", "'b"}, C::EscapeQuoted},
      {{"select E'a'\r\n -- c\n 'b"}, C::EscapeQuoted},
      {{"select E'a' x 'b"}, C::SingleQuoted},
      {{"select 'a\\'"}, C::Code},
      {{"select U&'a"}, C::UnicodeQuoted},
      {{"select U&'a''b"}, C::UnicodeQuoted},
      {{"select $$a"}, C::DollarQuoted},
      {{"select $$a'b$", "$ '"}, C::SingleQuoted},
      {{"select $q$ $$ ' $q"}, C::DollarQuoted},
      {{"select $q$ $x$q$ '"}, C::SingleQuoted},
      {{"select $Q$ $q$"}, C::DollarQuoted},
      {{"select $1 '"}, C::SingleQuoted},
      {{"select a$b$ '"}, C::SingleQuoted},
      {{"select $a1$x"}, C::DollarQuoted},
      {{"select $e'x"}, C::EscapeQuoted},
      {{"select 1 -- x\r"}, C::Code},
      {{"select 1 /* /* */ x"}, C::BlockComment},
      {{"select 1 /* /* */ */ x"}, C::Code},
      {{"select 1 /*/* */ x"}, C::BlockComment},
      {{"select `a"}, C::Code},
      {{"select a[1"}, C::Code},
      {{"select \"a\"\"b"}, C::DoubleQuoted},
  };
  ExpectContexts(cases, TSQLDialect::PostgreSQL);
}

TEST(SQLLexer, DollarQuotesReportTheirDelimiterAndHowMuchOfItWasMatched) {
  TSQLLexer lexer(TSQLDialect::PostgreSQL);
  lexer.Feed("select $tag$ x $ta");
  EXPECT_EQ(lexer.DollarDelimiter(), "$tag$");
  // The trailing $ta agrees with the first three bytes of $tag$.
  EXPECT_EQ(lexer.DollarMatched(), 3u);
  lexer.Feed("$");
  EXPECT_EQ(lexer.DollarMatched(), 1u) << "a \"$\" may begin the delimiter anew";
  // This flag concerns an opening delimiter still being read in code, not a partial match inside
  // the quoted text.
  EXPECT_FALSE(lexer.AfterDollar());
  TSQLLexer pending(TSQLDialect::PostgreSQL);
  // $ab could still become a tag if a $ followed, so the lexer reports it as pending while the
  // context stays Code.
  pending.Feed("select $ab");
  EXPECT_TRUE(pending.AfterDollar());
  EXPECT_EQ(pending.Context(), TSQLContext::Code);
}

TEST(SQLLexer, PendingCommentBytesAreReported) {
  TSQLLexer lexer;
  lexer.Feed("select 1 -");
  EXPECT_TRUE(lexer.AfterDash());
  // The space cancels the pending dash before the slash becomes pending in its turn.
  lexer.Feed(" /");
  EXPECT_TRUE(lexer.AfterSlash());
  lexer.Feed("* x *");
  EXPECT_TRUE(lexer.AfterStar());
  lexer.Feed("x");
  EXPECT_FALSE(lexer.AfterStar());
  lexer.Feed(" /");
  EXPECT_TRUE(lexer.AfterCommentSlash());
  lexer.Feed("*");
  EXPECT_TRUE(lexer.AfterStar()) << "a \"/\" after it still ends the comment";
  lexer.Feed("/");
  EXPECT_EQ(lexer.Context(), TSQLContext::Code);
  lexer.Feed("/");
  EXPECT_FALSE(lexer.AfterCommentSlash()) << "a \"/\" in code is no comment's";
}

}  // namespace
}  // namespace tamsora::runtime
