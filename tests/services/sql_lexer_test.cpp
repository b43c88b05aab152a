// The lexer places the next byte as SQLite's tokenizer would: doubled quotes stay inside their
// stretch, comments end where SQLite ends them, and a pending quote or dash is decided by the
// byte after it, also when that byte comes in a later piece.
#include "services/sql_lexer.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tamsora::services {
namespace {

struct TContextCase {
  std::vector<std::string_view> Pieces;
  TSQLContext Expected;
};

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
  for (const TContextCase& c : cases) {
    TSQLLexer lexer;
    std::string text;
    for (std::string_view piece : c.Pieces) {
      lexer.Feed(piece);
      text += piece;
    }
    EXPECT_EQ(lexer.Context(), c.Expected) << text;
  }
}

TEST(SQLLexer, PendingCommentBytesAreReported) {
  TSQLLexer lexer;
  lexer.Feed("select 1 -");
  EXPECT_TRUE(lexer.AfterDash());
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
}  // namespace tamsora::services
