/*
 * Checks text helpers on small literals with exact results, including ranges outside the text,
 * empty strings, bytes above 0x7F and unclosed brackets. Two position conventions meet here:
 * SubText counts from 0, while FindNoCase and ExtractEnclosed count from 1, which leaves 0 free to
 * mean not found in the search. The equality helpers fold ASCII letters only, but the search folds
 * by the current ANSI code page. That page outlives a test, so the test that changes it puts it
 * back.
 */
#include "common/string_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "runtime/code_page.h"

namespace tamsora::common {
namespace {

const TCharSet kQuotes("\"'");

TEST(StringUtils, SubTextLeftAndRightClampTheirRanges) {
  struct Case {
    std::int64_t Index;
    std::int64_t Count;
    const char* Expected;
  };
  // A negative index moves to 0 without shortening the count: -5 with count 1 gives "a", not the
  // empty string.
  for (const Case& c : std::vector<Case>{
           {0, 2, "ab"}, {-5, 1, "a"}, {3, 5, "c"}, {4, 1, ""}, {1, 0, ""}, {2, -1, ""}}) {
    EXPECT_EQ(SubText("abc", c.Index, c.Count), c.Expected) << c.Index << "," << c.Count;
  }
  EXPECT_EQ(SubText("", 1, 1), "");
  EXPECT_EQ(LeftText("abc", 2), "ab");
  EXPECT_EQ(RightText("abc", 2), "bc");
  EXPECT_EQ(RightText("abc", 5), "abc");
  EXPECT_EQ(RightText("abc", 0), "");
  // Extreme arguments catch arithmetic done before clamping: 3 - INT64_MIN, or INT64_MAX +
  // INT64_MAX below, overflows a signed 64-bit integer.
  EXPECT_EQ(RightText("abc", INT64_MIN), "");
  EXPECT_EQ(SubText("abc", INT64_MAX, INT64_MAX), "");
  EXPECT_EQ(SubText("abc", 2, INT64_MAX), "bc");
}

TEST(StringUtils, TrimBlanksRemovesControlBytesButKeepsHighBytes) {
  EXPECT_EQ(TrimBlanks(" \t\r\n a b \x01"), "a b");
  // Where char is signed these bytes are negative, so a plain comparison with the blank would trim
  // them.
  EXPECT_EQ(TrimBlanks("\xA0x\xFF"), "\xA0x\xFF");
  EXPECT_EQ(TrimBlanks("\t\r\n "), "");
  EXPECT_TRUE(IsBlank("\t\r\n "));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_FALSE(IsBlank("\xA0"));
  EXPECT_TRUE(IsNotBlank(" x "));
}

TEST(StringUtils, EqualityFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(TextEqualsNoCase("Select", "sELECT"));
  EXPECT_FALSE(TextEqualsNoCase("abc", "abcd"));
  EXPECT_FALSE(TextEqualsNoCase("\xE9", "\xC9"));
  EXPECT_FALSE(TextEqualsNoCase("[", "{"));  // 0x5B and 0x7B differ by the case bit only
  EXPECT_TRUE(ZTextEqualsNoCase("Key", "kEY"));
  EXPECT_FALSE(ZTextEqualsNoCase("Key", "Keys"));
  EXPECT_TRUE(ZTextEqualsNoCase("", ""));
  EXPECT_TRUE(TrimmedEqualsNoCase(" Value", "vALUE "));
  EXPECT_FALSE(TrimmedEqualsNoCase("a b", "ab"));
  EXPECT_EQ(AsciiUpperTable['z'], 'Z');
  EXPECT_EQ(AsciiUpperTable[0xE9], 0xE9);
}

TEST(StringUtils, FindNoCaseFindsFromTheOffset) {
  EXPECT_EQ(FindNoCase("param[", "select Param[x] from", 1), 8);
  EXPECT_EQ(FindNoCase("param[", "select Param[x] from", 8), 8);
  EXPECT_EQ(FindNoCase("param[", "select Param[x] from", 9), 0);
  EXPECT_EQ(FindNoCase("", "text", 1), 0);
  EXPECT_EQ(FindNoCase("x", "", 1), 0);
  EXPECT_EQ(FindNoCase("abc", "ab", 1), 0);
  EXPECT_EQ(FindNoCase("ab", "xxab", 4), 0);  // the last start is 3
  EXPECT_EQ(FindNoCase("aab", "aaab", 1), 2);
}

TEST(StringUtils, FindNoCaseFoldsByTheCurrentCodePageAndFollowsItsChanges) {
  const std::uint32_t original = runtime::AnsiCodePage();
  runtime::SetAnsiCodePage(1252);
  EXPECT_EQ(CodePageUpperTable().CodePage, 1252U);
  // In page 1252 these bytes are the small and capital e with acute, so the search matches at 4.
  EXPECT_EQ(FindNoCase("\xE9", "caf\xC9", 1), 4);
  EXPECT_FALSE(TextEqualsNoCase("\xE9", "\xC9"));
  runtime::SetAnsiCodePage(runtime::kCodePageUtf8);
  // The search runs before the direct table call, so it has to notice the page change itself.
  EXPECT_EQ(FindNoCase("\xE9", "caf\xC9", 1), 0);  // the table was rebuilt for the new page
  EXPECT_EQ(CodePageUpperTable().CodePage, runtime::kCodePageUtf8);
  runtime::SetAnsiCodePage(original);
}

TEST(StringUtils, ExtractEnclosedRespectsNestingAndQuotes) {
  struct Case {
    const char* Text;
    const char* Expected;
    std::int64_t EndPos;  // -1: unchanged
  };
  for (const Case& c : std::vector<Case>{
           {"a{b{c}d}e", "b{c}d", 8},
           {"{a'}'b}", "a'}'b", 7},
           {"{a\"'}\"b}", "a\"'}\"b", 8},  // a single quote inside double quotes ends nothing
           {"x{}", "", 3},
           {"{never closed", "", -1},
           {"}x", "", -1},
           {"", "", -1},
       }) {
    // Reset for each case, so that -1 afterwards shows it was left alone. That tells "x{}", empty
    // content closed at 3, from an unclosed bracket, which also returns the empty string.
    std::int64_t endPos = -1;
    EXPECT_EQ(ExtractEnclosed(c.Text, '{', '}', endPos, kQuotes, 1), c.Expected) << c.Text;
    EXPECT_EQ(endPos, c.EndPos) << c.Text;
  }
}

TEST(StringUtils, ExtractEnclosedStartsAtStartPos) {
  std::int64_t endPos = 0;
  EXPECT_EQ(ExtractEnclosed("Param[a] Field[b]", '[', ']', endPos, kQuotes, 9), "b");
  // The position counts from the start of the text, not from StartPos 9.
  EXPECT_EQ(endPos, 17);
}

TEST(StringUtils, SplitBySetDropsEmptyPieces) {
  const TCharSet slashes("\\/");
  EXPECT_EQ(SplitBySet("\\a\\\\b\\", slashes), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitBySet("a/b\\c", slashes), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(SplitBySet("", slashes).empty());
  EXPECT_TRUE(SplitBySet("//\\", slashes).empty());
  EXPECT_EQ(SplitBySet("one", TCharSet("|")), (std::vector<std::string>{"one"}));
}

TEST(StringUtils, RandomAlphaNumDrawsDistinctKeysFromTheAlphabet) {
  EXPECT_EQ(RandomAlphaNum(0), "");
  EXPECT_EQ(RandomAlphaNum(-3), "");
  std::set<std::string> keys;
  for (int i = 0; i < 2000; ++i) {  // many calls within one clock tick
    const std::string key = RandomAlphaNum(32);
    ASSERT_EQ(key.size(), 32U);
    ASSERT_EQ(key.find_first_not_of(RandomAlphabet), std::string::npos) << key;
    keys.insert(key);
  }
  // The set drops repeats, so a single duplicate key would leave fewer than 2000.
  EXPECT_EQ(keys.size(), 2000U);
}

}  // namespace
}  // namespace tamsora::common
