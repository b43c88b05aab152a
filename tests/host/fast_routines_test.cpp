// The fast-routine table: the module's own routines and the host's redirections.
#include "common/fast_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::common {
namespace {

// Calls the routines through OwnFastRoutines, not through the table a host can redirect. Positions
// in strings count from 1, and 0 means not found.
TEST(OwnFastRoutines, BehaveAsTheTableDocuments) {
  const TFastRoutineTable& own = OwnFastRoutines();
  char buffer[8] = "abcdef";
  // Source comes first, unlike memmove. The regions share three bytes, and copying forward byte by
  // byte would give "aaaaaf" instead of "aabcdf".
  own.Move(buffer, buffer + 1, 4);  // overlapping
  EXPECT_STREQ(buffer, "aabcdf");
  own.FillChar(buffer, 3, 'z');
  EXPECT_STREQ(buffer, "zzzcdf");
  // True means equal, and the count keeps the differing third byte out of this first call.
  EXPECT_TRUE(own.CompareMem("abc", "abd", 2));
  EXPECT_FALSE(own.CompareMem("abc", "abd", 3));

  EXPECT_EQ(own.StringReplace("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(own.StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  EXPECT_EQ(own.StringReplace("xAbxaB", "ab", "_", rfReplaceAll | rfIgnoreCase), "x_x_");
  // An empty pattern matches nothing and the text comes back unchanged.
  EXPECT_EQ(own.StringReplace("abc", "", "_", rfReplaceAll), "abc");

  EXPECT_LT(own.CompareStr("a", "b"), 0);
  EXPECT_GT(own.CompareStr("b", "B"), 0);
  EXPECT_EQ(own.CompareText("HeLLo", "hello"), 0);
  EXPECT_LT(own.CompareText("abc", "ABCD"), 0);
  // The byte beyond ASCII stays as it is, whatever letter a code page makes of it.
  EXPECT_EQ(own.LowerCase("MiXeD\xC4"), "mixed\xC4");
  EXPECT_EQ(own.UpperCase("MiXeD\xE4"), "MIXED\xE4");

  EXPECT_EQ(own.Pos("lo", "hello lo"), 4);
  EXPECT_EQ(own.Pos("", "hello"), 0);
  // The search starts at position 5, the "o" of "hello", but the result still counts from the
  // start of the text.
  EXPECT_EQ(own.PosEx("lo", "hello lo", 5), 7);
  EXPECT_EQ(own.PosEx("lo", "hello", 0), 0);
  EXPECT_EQ(own.PosEx("lo", "hello", 6), 0);

  EXPECT_LT(own.StrComp("abc", "abd"), 0);
  EXPECT_EQ(own.StrIComp("ABC", "abc"), 0);
  EXPECT_GT(own.StrIComp("abcd", "ABC"), 0);
  char copy[8];
  EXPECT_EQ(own.StrCopy(copy, "xyz"), copy);
  EXPECT_STREQ(copy, "xyz");
  EXPECT_EQ(own.StrLen("four"), 4U);

  EXPECT_EQ(own.StrToInt(" -42"), -42);
  EXPECT_EQ(own.StrToInt("$1F"), 31);
  EXPECT_TRUE(test::ThrowsWithMessage<EConvertError>([&] { own.StrToInt("4x2"); },
                                                     "'4x2' is not a valid integer value"));
}

// These counters show which routine a call reached. They are never reset, so the exact counts
// below need a single run in the process.
int FirstMoves = 0;
int SecondMoves = 0;
int HostStrLens = 0;
void FirstMove(const void* source, void* dest, std::size_t count) {
  ++FirstMoves;
  std::memmove(dest, source, count);
}
void SecondMove(const void* source, void* dest, std::size_t count) {
  ++SecondMoves;
  std::memmove(dest, source, count);
}
std::size_t HostStrLen(const char* text) {
  ++HostStrLens;
  return std::strlen(text);
}

// Redirections last for the process; the routines they install behave as the module's own, so
// the rest of this test binary is unaffected.
TEST(FastRoutineRedirection, NilEntriesStayOwnAndAnExistingMoveRedirectionStays) {
  TFastRoutineTable first{};
  first.Move = &FirstMove;
  first.StrLen = &HostStrLen;
  // The first Move redirection stays for the process, so this must come before any other.
  RedirectFastRoutines(first);
  const TFastRoutineTable& own = OwnFastRoutines();
  EXPECT_EQ(FastRoutines().Move, &FirstMove);
  EXPECT_EQ(FastRoutines().StrLen, &HostStrLen);
  EXPECT_EQ(FastRoutines().StrToInt, own.StrToInt);
  EXPECT_EQ(FastRoutines().UpperCase, own.UpperCase);

  char buffer[4] = "abc";
  Move(buffer, buffer + 1, 1);
  EXPECT_EQ(StrLen(buffer), 3U);
  EXPECT_EQ(FirstMoves, 1);
  EXPECT_EQ(HostStrLens, 1);

  TFastRoutineTable second{};
  second.Move = &SecondMove;
  // Move is ignored because one is already installed, and the null StrLen leaves the host's in
  // place.
  RedirectFastRoutines(second);
  Move(buffer, buffer + 1, 1);
  EXPECT_EQ(FirstMoves, 2);
  EXPECT_EQ(SecondMoves, 0);
  EXPECT_EQ(FastRoutines().StrLen, &HostStrLen) << "a nil entry undid a redirection";
}

}  // namespace
}  // namespace tamsora::common
