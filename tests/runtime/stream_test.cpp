// Memory streams: reading and writing at the position, seeking from each origin, growing,
// truncating and reading the whole content.

#include "tamsora/stream.h"

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora {
namespace {

using test::ThrowsWithMessage;

// Copies the full length of the string, so zero bytes inside it survive when the string was built
// with an explicit length.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A failed ASSERT_EQ returns from this helper only; the calling test carries on.
void WriteText(TStream& stream, const std::string& text) {
  ASSERT_EQ(stream.Write(text.data(), text.size()), text.size());
}

TEST(MemoryStream, ReadsWhatWasWrittenFromThePosition) {
  TMemoryStream stream;
  WriteText(stream, "hello world");
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);

  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0U);  // at the end
  stream.SetPosition(6);
  EXPECT_EQ(stream.Read(buffer, 3), 3U);
  EXPECT_EQ(std::string(buffer, 3), "wor");
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2U);  // short read at the end
  EXPECT_EQ(std::string(buffer, 2), "ld");
}

TEST(MemoryStream, SeeksFromEachOrigin) {
  TMemoryStream stream;
  WriteText(stream, "0123456789");
  // The position moves 2, then 2+3=5, then 10-1=9, then 9-9=0.
  EXPECT_EQ(stream.Seek(2, TSeekOrigin::Beginning), 2);
  EXPECT_EQ(stream.Seek(3, TSeekOrigin::Current), 5);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::End), 9);
  EXPECT_EQ(stream.Seek(-9, TSeekOrigin::Current), 0);
  EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { stream.Seek(-1, TSeekOrigin::Beginning); },
                                           "Invalid stream position"));
  // The target is 10-11=-1, one byte before the start.
  EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { stream.Seek(-11, TSeekOrigin::End); },
                                           "Invalid stream position"));
  EXPECT_EQ(stream.Position(), 0);  // a refused seek leaves the position
}

TEST(MemoryStream, OverwritesInPlaceAndGrowsPastTheEndWithZeros) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.SetPosition(2);
  // Two bytes at position 2 replace "cd", so the size stays 6.
  WriteText(stream, "XY");
  EXPECT_EQ(stream.ReadAll(), Bytes("abXYef"));

  stream.Seek(2, TSeekOrigin::End);  // past the end: allowed, a write there fills the gap
  WriteText(stream, "!");
  // The length 9 is 6 old bytes, 2 gap bytes and the new one. Without it the string would stop at
  // the first zero byte.
  EXPECT_EQ(stream.ReadAll(), Bytes(std::string("abXYef\0\0!", 9)));
  EXPECT_EQ(std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + 2), Bytes("ab"));
}

TEST(MemoryStream, SetSizeTruncatesOrExtendsAndKeepsThePositionInside) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.SetSize(3);
  // The write left the position at 6, and truncation pulls it back to the new end.
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.ReadAll(), Bytes("abc"));
  stream.SetSize(5);
  EXPECT_EQ(stream.ReadAll(), Bytes(std::string("abc\0\0", 5)));
  // A negative size is refused with an exception.
  EXPECT_THROW(stream.SetSize(-1), Exception);
}

TEST(MemoryStream, ReadAllStartsAtTheBeginningAndEndsAtTheEnd) {
  TMemoryStream stream;
  EXPECT_TRUE(stream.ReadAll().empty());
  WriteText(stream, "data");
  stream.SetPosition(1);
  EXPECT_EQ(stream.ReadAll(), Bytes("data"));
  // ReadAll ignores the starting position of 1 but does move it, leaving it at the end.
  EXPECT_EQ(stream.Position(), 4);
}

}  // namespace
}  // namespace tamsora
