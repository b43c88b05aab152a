/*
 * Checks how the process-wide ANSI code page is chosen and how case folding and text conversion
 * behave under it. Most tests select a page first and then compare bytes, because the same call
 * gives different results under 1252, Latin-1, ASCII and UTF-8. The Utf8Utf16 cases select none,
 * as they convert between the two Unicode encodings directly. The choice at startup needs a
 * process that has not picked a page yet, so one test runs this same binary again with chosen
 * environment variables, and a child test there compares the page it finds.
 */
#include "runtime/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::runtime {
namespace {

using test::ThrowsWithMessage;

// Selects a code page for one test and restores the previous one afterwards.
class CodePageTest : public ::testing::Test {
 protected:
  // The page outlives the fixture object, so without the save and restore a later test in this
  // process would run under whichever page was selected last.
  void SetUp() override { Previous_ = AnsiCodePage(); }
  void TearDown() override { SetAnsiCodePage(Previous_); }

 private:
  std::uint32_t Previous_ = 0;
};

// Takes its length from the list, so a zero byte would be kept, and a byte next to a letter cannot
// be swallowed by a hex escape.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(CodePageNames, CodeSetsMapToIdentifiers) {
  // A name of 100 characters must give 0, the same result as an unknown or empty one.
  const std::string tooLong(100, 'A');
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"UTF-8", 65001},
      {"utf8", 65001},
      {"ANSI_X3.4-1968", 20127},
      {"ISO-8859-1", 28591},
      {"iso_8859-15", 28605},
      {"CP1252", 1252},
      {"windows-1251", 1251},
      {"KOI8-R", 20866},
      {"IBM850", 850},
      {"bogus", 0},
      {"", 0},
      {"ISO-8859-99", 0},
      {"CP", 0},
      {tooLong.c_str(), 0},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(CodePageFromCodeSet(name), id) << name;
}

TEST_F(CodePageTest, UpperCasing1252FoldsItsLetters) {
  SetAnsiCodePage(1252);
  ASSERT_EQ(AnsiCodePage(), 1252U);
  // Pairs are input and expected byte. The distance varies: 0xE9 to 0xC9 is 0x20, 0x9A to 0x8A is
  // 0x10, and 0xFF goes to 0x9F. The division sign 0xF7 sits among the lowercase letters but must
  // stay, since subtracting 0x20 would turn it into the multiplication sign. 0xDF and 0xB5 stay
  // because their capitals have no single byte in 1252.
  const std::pair<unsigned char, unsigned char> cases[] = {
      {0xE9, 0xC9}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}, {0xE0, 0xC0},
      {0xFE, 0xDE}, {'a', 'A'},   {'z', 'Z'},   {0xDF, 0xDF}, {0xB5, 0xB5}, {0xC9, 0xC9},
      {0xF7, 0xF7}, {0xAA, 0xAA}, {'1', '1'},   {0x81, 0x81}, {0x00, 0x00},
  };
  for (const auto& [from, to] : cases) {
    char byte = static_cast<char>(from);
    AnsiUpperBuffer(&byte, 1);
    // The cast avoids comparing a negative char where char is signed, and int makes a failure
    // print a number instead of a character.
    EXPECT_EQ(static_cast<unsigned char>(byte), to) << std::hex << int{from};
  }
  EXPECT_EQ(AnsiUpperCase("varchar caf\xE9"), "VARCHAR CAF\xC9");
}

TEST_F(CodePageTest, UpperCasingUnderUtf8) {
  SetAnsiCodePage(kCodePageUtf8);
  std::string bytes = "ab\xE9\xC3\xA9z";
  AnsiUpperBuffer(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, "AB\xE9\xC3\xA9Z");  // only ASCII letters fold byte by byte
  // Whole-string folding does handle multi-byte letters: C3 BF (U+00FF) becomes C5 B8 (U+0178),
  // while the sharp s stays. The literals are split because an "e" right after \x9F would be read
  // as another hex digit.
  EXPECT_EQ(AnsiUpperCase("stra\xC3\x9F"
                          "e caf\xC3\xA9 \xC3\xBF"),
            "STRA\xC3\x9F"
            "E CAF\xC3\x89 \xC5\xB8");
  EXPECT_EQ(AnsiUpperCase("a\xFF"
                          "b\xC3"),
            "A\xFF"
            "B\xC3");  // invalid bytes are kept
}

TEST_F(CodePageTest, Conversions1252) {
  SetAnsiCodePage(1252);
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8("\x81"), "\xEF\xBF\xBD");  // undefined in 1252
  EXPECT_EQ(AnsiToUtf16("\xE9\x80"), u"\u00E9\u20AC");
  // Unrepresentable characters and invalid UTF-8 bytes become "?".
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD \xFF \xE2\x82"),
            "caf\xE9 \x80 ? ? ??");
  // Three question marks for four UTF-16 units after the first: one for U+4E2D, one for the
  // surrogate pair of U+1F600, and one for the lone 0xD800.
  EXPECT_EQ(Utf16ToAnsi(u"\u00E9\u4E2D\U0001F600\xD800"), "\xE9???");
  std::string defined;
  for (int b = 1; b < 256; ++b) {
    // These five bytes have no character in 1252. They would decode to U+FFFD and come back as
    // "?", so they cannot take part in the round trip.
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) {
      defined.push_back(static_cast<char>(b));
    }
  }
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(defined)), defined);
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(defined)), defined);
  // The explicit length of 3 keeps the embedded zero, which would otherwise end the string after
  // "a".
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST_F(CodePageTest, LatinOneAndAsciiPages) {
  SetAnsiCodePage(28591);
  std::string all;
  // Unlike 1252, this page gives all 256 byte values a character, so the round trip needs no
  // exclusions.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "?");
  char byte = static_cast<char>(0xE9);
  AnsiUpperBuffer(&byte, 1);
  EXPECT_EQ(static_cast<unsigned char>(byte), 0xC9);

  SetAnsiCodePage(kCodePageAscii);
  EXPECT_EQ(AnsiToUtf16("a\xE9"), u"a\uFFFD");
  // The two bytes C3 A9 form one character, so they yield a single "?".
  EXPECT_EQ(Utf8ToAnsi("a\xC3\xA9"), "a?");
}

TEST_F(CodePageTest, Utf8PageCopiesBytes) {
  SetAnsiCodePage(kCodePageUtf8);
  const std::string invalid = Bytes({'a', 0xFF, 0xC3, 0xA9, 0xE2, 0x82});
  EXPECT_EQ(AnsiToUtf8(invalid), invalid);
  EXPECT_EQ(Utf8ToAnsi(invalid), invalid);
  // Each undecodable byte gives its own U+FFFD: one for FF, then two for the truncated E2 82. The
  // valid pair C3 A9 between them still decodes.
  EXPECT_EQ(AnsiToUtf16(invalid), u"a\uFFFD\u00E9\uFFFD\uFFFD");
  // The lone surrogate becomes "?" here, whereas Utf16ToUtf8 writes U+FFFD for one.
  EXPECT_EQ(Utf16ToAnsi(u"\u00E9\U0001F600\xDC00"), "\xC3\xA9\xF0\x9F\x98\x80?");
}

TEST(Utf8Utf16, InvalidSequencesBecomeReplacementCharacters) {
  // Replacement is per byte, not per sequence: F4 90 80 80 gives four U+FFFD. Decoding resumes
  // right after a bad byte, so the "(" following C3 survives.
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\xE2\x82\xAC"
       "b",
       u"a\u20ACb"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},  // truncated
      {"\x80x", u"\uFFFDx"},          // lone continuation byte
      {"\xC3(", u"\uFFFD("},
      {std::string("\0", 1), std::u16string(1, u'\0')},
  };
  for (const auto& [utf8, utf16] : cases) EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(Utf16ToUtf8(u"a\u20AC\U0001F600"), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(u"\xDE00"), "\xEF\xBF\xBD");
  // A high surrogate without its partner must not consume the unit after it, so the "x" is kept.
  EXPECT_EQ(Utf16ToUtf8(u"\xD83Dx"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D"), "\xEF\xBF\xBD");
}

TEST_F(CodePageTest, UnsupportedCodePagesAreRefused) {
  SetAnsiCodePage(1252);
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([] { SetAnsiCodePage(12345678); },
                                               "Code page 12345678 is not supported"));
  // Shift-JIS is a multi-byte code set.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([] { SetAnsiCodePage(932); },
                                               "Code page 932 is not supported"));
  // Both refusals must leave the earlier selection in place.
  EXPECT_EQ(AnsiCodePage(), 1252U);
}

// The first use of the code page in a fresh process, run as a child of the test below.
TEST(CodePageChild, MatchesExpectation) {
  const char* expected = std::getenv("TAMSORA_TEST_EXPECT_ACP");
  if (expected == nullptr) GTEST_SKIP() << "runs only as a child of CodePageStartup";
  // Runs before the page is first read, so the case tests that an explicit setting wins over the
  // environment.
  if (const char* set = std::getenv("TAMSORA_TEST_SET_ACP")) {
    SetAnsiCodePage(static_cast<std::uint32_t>(std::stoul(set)));
  }
  EXPECT_EQ(AnsiCodePage(), std::stoul(expected));
}

TEST(CodePageStartup, SettingThenEnvironmentThenLocaleChoose) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // An unusable TAMSORA_ACP, whether "bogus" or the unsupported 99999, falls back to the page of
  // the locale.
  const std::pair<const char*, const char*> cases[] = {
      {"LC_ALL=C.UTF-8", "65001"},
      {"LC_ALL=C", "20127"},
      {"LC_ALL=C.UTF-8 TAMSORA_ACP=1252", "1252"},
      {"LC_ALL=C.UTF-8 TAMSORA_ACP=28591", "28591"},
      {"LC_ALL=C.UTF-8 TAMSORA_ACP=bogus", "65001"},
      {"LC_ALL=C TAMSORA_ACP=99999", "20127"},
      {"LC_ALL=C.UTF-8 TAMSORA_ACP=1252 TAMSORA_TEST_SET_ACP=28591", "28591"},
  };
  for (const auto& [environment, expected] : cases) {
    // Dropping an inherited TAMSORA_ACP first keeps the caller's environment out of the cases that
    // rely on the locale alone. The filter repeats the child test's name, so the two must be
    // renamed together.
    const std::string command = "env -u TAMSORA_ACP " + std::string(environment) +
                                " TAMSORA_TEST_EXPECT_ACP=" + expected + " '" + self +
                                "' --gtest_filter=CodePageChild.MatchesExpectation >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << environment << " should give " << expected;
  }
}

}  // namespace
}  // namespace tamsora::runtime
