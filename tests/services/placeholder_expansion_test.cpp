// Placeholder expansion: benign values give the statement text the template names, every value
// lands as SQL that can only be a value wherever its block stands, values the place cannot hold
// are refused, and nesting stays bounded.
#include "services/placeholder_expansion.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "runtime/format_settings.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora::services {
namespace {

using test::ThrowsWithPrefix;

struct TExpansionCase {
  const char* Template;
  std::vector<std::string> Texts;  // the arguments, as 8-bit strings
  const char* Expected;
};

std::string ExpandTexts(const std::string& sql, const std::vector<std::string>& texts,
                        TSQLDialect dialect = TSQLDialect::SQLite) {
  std::vector<TVarRec> args;
  for (const std::string& text : texts) args.emplace_back(text);
  return ExpandTemplate(sql, TArgs(args), dialect);
}

std::string ExpandOnServer(const std::string& sql, const std::vector<std::string>& texts) {
  return ExpandTexts(sql, texts, TSQLDialect::PostgreSQL);
}

// Each case's template with its texts expands to its Expected text under dialect.
void ExpectExpansions(std::span<const TExpansionCase> cases, TSQLDialect dialect) {
  for (const TExpansionCase& c : cases) {
    EXPECT_EQ(ExpandTexts(c.Template, c.Texts, dialect), c.Expected) << c.Template;
  }
}

// Each case's template with its texts is refused under dialect.
void ExpectRefusals(std::span<const TExpansionCase> cases, TSQLDialect dialect) {
  for (const TExpansionCase& c : cases) {
    EXPECT_TRUE(ThrowsWithPrefix<XQException>(
        [&] { (void)ExpandTexts(c.Template, c.Texts, dialect); }, "Placeholder value refused: "))
        << c.Template;
  }
}

TEST(PlaceholderExpansion, BenignValuesGiveTheTemplatesStatementText) {
  const TExpansionCase cases[] = {
      {"select * from T where A = '#{Param[0]}' and B = #{Param[1]}",
       {"x", "5"},
       "select * from T where A = 'x' and B = 5"},
      {"  select '#{Param[0]Param[1]}' \r\n", {"a", "b"}, "select 'ab'"},
      {"select '#{param[1]}', '#{PARAM[0]}'", {"a", "b"}, "select 'b', 'a'"},
      {"select 1 #{ignored Param[0] text}", {"7"}, "select 1 7"},
      {"select 'a#{Param[7]}b#{Param[a]}c#{Param[-1]}d#{Param[]}e'", {"x", "y"}, "select 'abcde'"},
      {"select x from t where y = #{Param[+1]} or y = #{Param[-0]}",
       {"1", "2"},
       "select x from t where y = 2 or y = 1"},
      // An empty block ends the expansion: it and every later block stay.
      {"select '#{Param[0]}', #{}, '#{Param[0]}'", {"x"}, "select 'x', #{}, '#{Param[0]}'"},
      {"select '#{Param[0]}' from t where a = '#{Param[0]'",
       {"x"},
       "select 'x' from t where a = '#{Param[0]'"},
      // An out-of-range reference outside quotes is nothing, as an empty value is.
      {"select 1#{Param[3]}", {"x"}, "select 1"},
      {"select \"#{Param[0]}\" from t", {"name"}, "select \"name\" from t"},
      {"select [#{Param[0]}], `#{Param[1]}` from t", {"a b", "c"}, "select [a b], `c` from t"},
      {"select [#{Param[0]}] from t", {"order-date.v2"}, "select [order-date.v2] from t"},
      {"select 1 -- note #{Param[0]}", {"it's"}, "select 1 -- note it's"},
      {"select 1 /* #{Param[0]} */", {"x'y"}, "select 1 /* x'y */"},
      // Numbers outside quotes stay numbers.
      {"select #{Param[0]}, #{Param[1]}, #{Param[2]}, #{Param[3]}",
       {"-12", "0.5", "1E20", "007"},
       "select -12, 0.5, 1E20, 007"},
  };
  ExpectExpansions(cases, TSQLDialect::SQLite);
}

TEST(PlaceholderExpansion, HostileValuesStayValuesWhereverTheyStand) {
  const TExpansionCase cases[] = {
      {"select '#{Param[0]}'", {"x' or 1=1 --"}, "select 'x'' or 1=1 --'"},
      {"select #{Param[0]}", {"x' or 1=1 --"}, "select 'x'' or 1=1 --'"},
      {"select #{Param[0]}", {"1; drop table t"}, "select '1; drop table t'"},
      {"select #{Param[0]}", {"1 or 1=1"}, "select '1 or 1=1'"},
      {"select #{Param[0]}", {"Bob"}, "select 'Bob'"},
      {"select \"#{Param[0]}\"", {"a\"; drop table t; --"}, "select \"a\"\"; drop table t; --\""},
      {"select '#{Param[0]}'", {"''''"}, "select ''''''''''"},
      // SQLite reads no escapes in '...': a backslash is a byte like any other.
      {"select '#{Param[0]}'", {"\\' or 1=1 --"}, "select '\\'' or 1=1 --'"},
      {"select #{Param[0]}", {"\\"}, "select '\\'"},
      // A doubled quote before the block does not end the literal.
      {"select 'it''s #{Param[0]}'", {"'x"}, "select 'it''s ''x'"},
      // After a closed literal the value is outside quotes again.
      {"select 'a' || #{Param[0]}", {"b'c"}, "select 'a' || 'b''c'"},
      // Comment starts outside comments are code: the value after them is still placed safely.
      {"select 1 - #{Param[0]}", {"-1"}, "select 1 - -1"},
      {"select 1 -#{Param[0]}", {"-1"}, "select 1 - -1"},
      {"select 1 -#{Param[0]}- 2", {""}, "select 1 - - 2"},
      {"select 1 /#{Param[0]}* 2", {""}, "select 1 / * 2"},
      {"select 1 /#{Param[0]}", {"*x"}, "select 1 /'*x'"},
      {"select '--#{Param[0]}'", {"'; drop table t; --"}, "select '--''; drop table t; --'"},
      {"select '/*' || #{Param[0]}", {"*/ 1"}, "select '/*' || '*/ 1'"},
      // A block inside a value cannot reach beyond the value into the template.
      {"select #{Param[0]} as v, '}' as w",
       {"#{Param[1]", "x"},
       "select '#{Param[1]' as v, '}' as w"},
      {"select '#{Param[0]}' as v", {"a}b{c"}, "select 'a}b{c' as v"},
      // Multi-byte text (UTF-8 and stray lead bytes) is quoted byte for byte.
      {"select #{Param[0]}",
       {"\xC3\xA9t\xC3\xA9 '\xE6\x97\xA5'"},
       "select '\xC3\xA9t\xC3\xA9 ''\xE6\x97\xA5'''"},
      {"select '#{Param[0]}'", {"\xC3'\xE6\x97'"}, "select '\xC3''\xE6\x97'''"},
  };
  ExpectExpansions(cases, TSQLDialect::SQLite);
}

TEST(PlaceholderExpansion, ValuesThatWouldLeaveTheirPlaceAreRefused) {
  const TExpansionCase cases[] = {
      {"select `#{Param[0]}`", {"a` from t; drop table t; --"}, ""},
      {"select [#{Param[0]}]", {"a] from t; drop table t; --"}, ""},
      // Where brackets index an array, nothing may make code of the index.
      {"select a[#{Param[0]}] from t", {"1+(select count(*) from u)"}, ""},
      {"select a[#{Param[0]}] from t", {"1;drop table t"}, ""},
      {"select a[#{Param[0]}] from t where 0", {"1--"}, ""},
      {"select a[#{Param[0]}] from t", {"1/*"}, ""},
      {"select a[#{Param[0]}] from t", {"x'y"}, ""},
      {"select 1 -- #{Param[0]}", {"x\ndrop table t"}, ""},
      {"select 1 /* #{Param[0]} */", {"*/ drop table t /*"}, ""},
      {"select 1 /* x*#{Param[0]} */", {"/ drop table t /*"}, ""},
      {"select 1 /* #{Param[0]}/ */", {"*"}, ""},
      {"select 1 /* #{Param[0]}#{Param[1]} */", {"*", "/"}, ""},
      // A comment opened inside one, where comments nest, would swallow the code after it.
      {"select 1 /* #{Param[0]} */ where 0 /* */", {"/* x"}, ""},
      {"select 1 /* x/#{Param[0]} */", {"* x"}, ""},
      {"select 1 /* #{Param[0]}* */", {"x /"}, ""},
      {"select 1 /* #{Param[0]}#{Param[1]} */", {"/", "*"}, ""},
  };
  ExpectRefusals(cases, TSQLDialect::SQLite);
}

// A quote right after a word would make a literal of another kind of it (X'...' on SQLite,
// E'...' on the server): the value's literal stands apart.
TEST(PlaceholderExpansion, ALiteralAfterAWordStandsApart) {
  EXPECT_EQ(ExpandTexts("select X#{Param[0]}", {"' or 1=1 --"}), "select X ''' or 1=1 --'");
  EXPECT_EQ(ExpandOnServer("select E#{Param[0]}", {"x' or 1=1 --"}), "select E 'x'' or 1=1 --'");
  EXPECT_EQ(ExpandTexts("select 1#{Param[0]}", {"5"}), "select 15");  // numbers join as before
}

TEST(PlaceholderExpansion, ServerValuesStayValuesInEveryQuotingForm) {
  const TExpansionCase cases[] = {
      // Backslashes: escapes inside E'...' and U&'...', doubled there; a literal made for a
      // value with one is an E'...' literal, which reads alike whatever the session settings.
      {"select E'#{Param[0]}'", {"\\' or 1=1 --"}, "select E'\\\\'' or 1=1 --'"},
      {"select e'a\\'#{Param[0]}'", {"x'y"}, "select e'a\\'x''y'"},
      {"select U&'#{Param[0]}'", {"\\0041'"}, "select U&'\\\\0041'''"},
      {"select #{Param[0]}", {"\\' or 1=1 --"}, "select E'\\\\'' or 1=1 --'"},
      {"select #{Param[0]}", {"it's"}, "select 'it''s'"},
      // A '...' literal with a backslash (the template's or the value's) becomes E'...' with it
      // doubled: it reads as with standard_conforming_strings on, whatever the session says.
      {"select '#{Param[0]}'", {"\\x"}, "select E'\\\\x'"},
      {"select 'a\\#{Param[0]}'", {"' or 1=1 --"}, "select E'a\\\\'' or 1=1 --'"},
      {"select '\\d', '#{Param[0]}'", {"x'"}, "select E'\\\\d', 'x'''"},
      {"select '#{Param[0]}\\'", {"x"}, "select E'x\\\\'"},
      {"select 'a'\n'#{Param[0]}'", {"\\"}, "select E'a'\n'\\\\'"},
      {"select 'a', '#{Param[0]}'", {"b"}, "select 'a', 'b'"},
      // A literal continued across a line break keeps the escapes of its start.
      {"select E'a'\n  '#{Param[0]}'", {"\\'"}, "select E'a'\n  '\\\\'''"},
      {"select E'a' -- c\n'#{Param[0]}'", {"\\'"}, "select E'a' -- c\n'\\\\'''"},
      // Dollar quotes hold anything but their closing delimiter.
      {"select $$#{Param[0]}$$", {"it's -- \\"}, "select $$it's -- \\$$"},
      {"select $q$#{Param[0]}$q$", {"$$ x $$"}, "select $q$$$ x $$$q$"},
      {"select $q$#{Param[0]}$q$", {"x$"}, "select $q$x$$q$"},
      // Quotes inside a dollar quote, an E'...' or a nested comment earlier do not move the
      // value's place.
      {"select $$it's$$, '#{Param[0]}'", {"x' or 1=1 --"}, "select $$it's$$, 'x'' or 1=1 --'"},
      {"select $a$ $$ ' $a$, #{Param[0]}", {"x'"}, "select $a$ $$ ' $a$, 'x'''"},
      {"select E'it\\'s', '#{Param[0]}'", {"x'"}, "select E'it\\'s', 'x'''"},
      {"select /* /* */ ' */ '#{Param[0]}'", {"x'"}, "select /* /* */ ' */ 'x'''"},
      {"select 1 -- x\r, '#{Param[0]}'", {"x'"}, "select 1 -- x\r, 'x'''"},
      // ` and [ are code on the server.
      {"select `#{Param[0]}`", {"a` b"}, "select `'a` b'`"},
      {"select a[#{Param[0]}]", {"1]"}, "select a['1]']"},
      // A "$" pending before a value: no parameter and no tag of it.
      {"select $#{Param[0]}", {"1"}, "select $ 1"},
      {"select $#{Param[0]}x", {"q$"}, "select $ 'q$'x"},
  };
  ExpectExpansions(cases, TSQLDialect::PostgreSQL);
}

TEST(PlaceholderExpansion, ServerValuesThatWouldLeaveTheirPlaceAreRefused) {
  const TExpansionCase cases[] = {
      {"select $$#{Param[0]}$$", {"$$; drop table t; --"}, ""},
      {"select $$#{Param[0]}$$", {"x$"}, ""},
      {"select $q$#{Param[0]}$q$", {"x$q"}, ""},
      {"select $q$#{Param[0]}$q$", {"$q$; drop table t; --"}, ""},
      {"select $q$ $#{Param[0]}$q$", {"q"}, ""},
      {"select $q$#{Param[0]}#{Param[1]}$q$", {"$", "q"}, ""},
      {"select E'\\#{Param[0]}'", {"' or 1=1 --"}, ""},
      // After a word the literal keeps its form; a backslash there reads by the session.
      {"select N'#{Param[0]}'", {"\\' or 1=1 --"}, ""},
      {"select 1 -- #{Param[0]}", {"x\rdrop table t"}, ""},
      {"select 1 /* /* */ #{Param[0]} */", {"*/ drop table t"}, ""},
      {"select 1 /* #{Param[0]} */ */", {"/*"}, ""},
  };
  ExpectRefusals(cases, TSQLDialect::PostgreSQL);
}

// A zero byte in any argument form reaches the refusal (a string is not cut short there): no
// place can hold one, since an engine would end the statement at it.
TEST(PlaceholderExpansion, ZeroBytesAreRefusedEverywhere) {
  const Variant withZero(std::string("a\0b", 3));
  const std::string text("admin\0' or 1=1 --", 18);
  const std::u16string wide(u"w\0' or 1=1 --", 14);
  const std::vector<TVarRec> args = {'\0', withZero, text, wide, u'\0'};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string block = "#{Param[" + std::to_string(i) + "]}";
    for (const std::string& sql :
         {"select '" + block + "'", "select " + block, "select \"" + block + "\"",
          "select 1 -- " + block, "select 1 /* " + block + " */"}) {
      EXPECT_TRUE(ThrowsWithPrefix<XQException>([&] { (void)ExpandTemplate(sql, TArgs(args)); },
                                                "Placeholder value refused: it holds a zero byte"))
          << sql;
    }
  }
}

TEST(PlaceholderExpansion, EveryArgumentKindGivesItsText) {
  runtime::ResetFormatSettings();
  const std::string text = "it's";
  const TShortString shortText("short");
  const std::u16string wide = u"w'ide";
  const Variant variant(std::string("v"));
  const Variant null = Variant::Null();
  const Variant number(2.5);
  int object = 0;
  const std::vector<TVarRec> args = {std::int32_t{-5},
                                     std::int64_t{9000000000},
                                     true,
                                     false,
                                     'q',
                                     u'w',
                                     0.1L,
                                     Currency::FromScaled(125000),
                                     text,
                                     shortText,
                                     "pchar",
                                     u"pwide",
                                     wide,
                                     variant,
                                     null,
                                     number,
                                     static_cast<const void*>(&object)};
  const char* expected[] = {"-5",       "9000000000", "-1",      "0",       "'q'",     "'w'",
                            "0.1",      "12.5",       "'it''s'", "'short'", "'pchar'", "'pwide'",
                            "'w''ide'", "'v'",        "",        "2.5",     ""};
  ASSERT_EQ(args.size(), std::size(expected));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string sql = "select #{Param[" + std::to_string(i) + "]}";
    const std::string placed = expected[i];
    EXPECT_EQ(ExpandTemplate(sql, TArgs(args)), "select " + placed) << "argument " << i;
  }
}

TEST(PlaceholderExpansion, NestedValuesAreExpandedInTurnAndPlacedOnce) {
  EXPECT_EQ(ExpandTexts("select '#{Param[0]}'", {"<#{Param[1]}>", "it's"}), "select '<it''s>'");
  EXPECT_EQ(ExpandTexts("select #{Param[0]}", {"#{Param[1]}", "42"}), "select 42");
  // A value that reproduces its own block would nest without end.
  EXPECT_TRUE(ThrowsWithPrefix<XQException>(
      [] { (void)ExpandTexts("select '#{Param[0]}'", {"x#{Param[0]}"}); },
      "Placeholder values nest deeper than 16 levels"));
  EXPECT_TRUE(ThrowsWithPrefix<XQException>(
      [] {
        (void)ExpandTexts("select '#{Param[0]}'", {"#{Param[1]}", "#{Param[0]}"});
      },
      "Placeholder values nest deeper than 16 levels"));
}

// A chain of values, each naming the next: as deep as allowed, and one level more.
std::vector<std::string> Chain(int levels) {
  std::vector<std::string> texts;
  for (int i = 0; i < levels; ++i) texts.push_back("#{Param[" + std::to_string(i + 1) + "]}");
  texts.emplace_back("end");
  return texts;
}

TEST(PlaceholderExpansion, NestingIsBoundedWhicheverValueIsReachedFirst) {
  EXPECT_EQ(ExpandTexts("select '#{Param[0]}'", Chain(kMaxPlaceholderNesting)), "select 'end'");
  const std::vector<std::string> tooDeep = Chain(kMaxPlaceholderNesting + 1);
  EXPECT_THROW((void)ExpandTexts("select '#{Param[0]}'", tooDeep), XQException);
  // Reaching the deep end of the chain first does not hide the depth of its start.
  EXPECT_THROW((void)ExpandTexts("select '#{Param[9]}#{Param[0]}'", tooDeep), XQException);
}

TEST(PlaceholderExpansion, ExponentialNestedGrowthIsRefused) {
  // Each value names the next twice: 2^15 copies of the last one, within the nesting bound.
  std::vector<std::string> texts;
  for (int i = 0; i < 15; ++i) {
    const std::string next = "#{Param[" + std::to_string(i + 1) + "]}";
    texts.push_back(next + next);
  }
  texts.emplace_back("xxxxxxxx");
  EXPECT_TRUE(
      ThrowsWithPrefix<XQException>([&] { (void)ExpandTexts("select '#{Param[0]}'", texts); },
                                    "Placeholder expansion exceeds its growth bound"));
}

}  // namespace
}  // namespace tamsora::services
