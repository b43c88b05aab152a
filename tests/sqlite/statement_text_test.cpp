/*
 * Checks how SQL text is made fit for an error message and how text holding a zero byte is
 * refused. A table of inputs goes through SQLForMessage, with Marker building the expected tail of
 * the cut ones; the refusal is checked by its exact message.
 */
#include "sqlite/statement_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::ThrowsWithMessage;

// The total is the byte length of the whole input, not of the part kept or dropped.
std::string Marker(std::size_t total) {
  return "... [cut, " + std::to_string(total) + " bytes in all]";
}

TEST(SQLForMessage, KeepsShortTextAndCutsLongTextWithoutSplittingAUtf8Sequence) {
  const std::string atLimit(kMaxSQLInMessage, 'a');
  // One byte past the limit is the smallest input that gets cut; the marker comes on top of the
  // kept bytes, so the result is longer than kMaxSQLInMessage.
  const std::string overLimit = atLimit + "b";
  // "\xc3\xa9" (two bytes) straddling the limit: the whole character goes.
  const std::string straddling = std::string(kMaxSQLInMessage - 1, 'a') + "\xc3\xa9" + "zz";
  // Bytes that are no UTF-8 (a run of continuation bytes): cut where the limit falls.
  const std::string notUtf8 = std::string(kMaxSQLInMessage - 8, 'a') + std::string(16, '\x80');
  struct TCase {
    const char* What;
    std::string Text;
    std::string Expected;
  };
  const TCase cases[] = {
      {"empty", "", ""},
      {"short", "select 1", "select 1"},
      {"at the limit", atLimit, atLimit},
      {"one byte over", overLimit, atLimit + Marker(overLimit.size())},
      {"utf-8 across the limit", straddling,
       straddling.substr(0, kMaxSQLInMessage - 1) + Marker(straddling.size())},
      {"no utf-8 at the limit", notUtf8,
       notUtf8.substr(0, kMaxSQLInMessage) + Marker(notUtf8.size())},
      {"zero bytes", std::string("a\0b\0", 4), "a\\0b\\0"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SQLForMessage(c.Text), c.Expected) << c.What;
  }
}

TEST(RefuseZeroByteInSQL, NamesTheFirstZeroBytesPositionAndAcceptsTextWithoutOne) {
  EXPECT_NO_THROW(RefuseZeroByteInSQL("select 1"));
  EXPECT_NO_THROW(RefuseZeroByteInSQL(""));
  // Positions count from 1: the zero byte at index 0 is reported as position 1, and the second
  // one, at index 7, only shows up escaped in the quoted text.
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [] { RefuseZeroByteInSQL(std::string("\0select\0", 8)); },
      "Error executing SQL.\rThe statement text contains a zero byte at position 1.\r\"\\0select"
      "\\0\""));
}

}  // namespace
}  // namespace tamsora::sqlite::test
