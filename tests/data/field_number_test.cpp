/*
 * Checks the number helpers at the edges of their ranges, where a plain cast would wrap or be
 * undefined.
 */
#include "data/field_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "tamsora/exceptions.h"

namespace tamsora::data {
namespace {

TEST(FieldNumberTest, Low32KeepsTheLowBitsOfLargeAndNegativeIntegers) {
  EXPECT_EQ(Low32(0x1'0000'0005), 5);
  // All 32 low bits are set, which is -1 as a signed number.
  EXPECT_EQ(Low32(0xFFFF'FFFF), -1);
  EXPECT_EQ(Low32(-2), -2);
  EXPECT_EQ(Low32(std::numeric_limits<std::int64_t>::min()), 0);
}

TEST(FieldNumberTest, TruncToInt64RejectsNaNAndValuesBeyondTheRange) {
  EXPECT_EQ(TruncToInt64(-2.9), -2);
  EXPECT_EQ(TruncToInt64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  // 2^63 is one more than the largest int64, while -2^63 above is exactly the smallest, so the
  // upper bound is exclusive.
  EXPECT_THROW((void)TruncToInt64(9223372036854775808.0), EConvertError);
  EXPECT_THROW((void)TruncToInt64(std::nan("")), EConvertError);
  EXPECT_THROW((void)TruncToInt64(-std::numeric_limits<double>::infinity()), EConvertError);
}

TEST(FieldNumberTest, CurrencyFromIntegerScalesAndRejectsWhatDoesNotFit) {
  EXPECT_EQ(CurrencyFromInteger(-12).Scaled, -120000);
  // Times 10000 this is just below the limit of 9223372036854775807; 922337203685478 would already
  // pass it.
  EXPECT_EQ(CurrencyFromInteger(922337203685477).Scaled, 9223372036854770000);
  EXPECT_THROW((void)CurrencyFromInteger(std::numeric_limits<std::int64_t>::max()), EConvertError);
}

TEST(FieldNumberTest, LoadBytesReadsTheLeadingBytesOnly) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
  const std::string_view view(reinterpret_cast<const char*>(bytes), sizeof bytes);
  // Little-endian: 01 is the low byte and 02 the high one.
  EXPECT_EQ(LoadBytes<std::uint16_t>(view), 0x0201);
  EXPECT_EQ(LoadBytes<std::uint32_t>(view), 0x04030201U);
}

}  // namespace
}  // namespace tamsora::data
