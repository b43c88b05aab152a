/*
 * Pins down how numbers, booleans, dates and currency turn into text and back. Most tests walk a
 * table of inputs with expected results; the parsing tables load the output with a marker value
 * first, to show that a refused input leaves it alone. Separators and date patterns come from
 * shared settings that both directions read, so tests that change them use a fixture that resets
 * them afterwards. Several tests feed formatted text back into the parser, so a change to one
 * direction usually needs a matching change to the other.
 */
#include "runtime/text_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/format_settings.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::runtime {
namespace {

using test::ThrowsWithPrefix;

// Restores the module-wide settings after tests that change them.
class FormatSettingsTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ended the test early, so altered separators do not reach the next
  // test.
  void TearDown() override { ResetFormatSettings(); }
};

struct FloatCase {
  double Value;
  const char* Text;
};

// The default is 15 significant digits. Fixed notation holds up to 15 integer digits and down to
// 0.00001; outside that range the text switches to an exponent without padding or plus sign.
// Negative zero loses its sign.
TEST(FloatToStr, GeneralFormatCorners) {
  // The sum 0.1 + 0.2 is slightly above 0.3 in binary, and rounding to 15 digits hides the
  // difference. Rounding comes before the choice of notation, which is why two rows near the
  // limits change sides. The lower limit depends on size and not on digit count: 0.000012345 stays
  // fixed while 1.5e-7 does not.
  const FloatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {100.0, "100"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {-1.5e-7, "-1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {-123456789012345.0, "-123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {999999999999999.9, "1E15"},  // rounds up to 16 integer digits
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1E-6"},
      {0.0000099999999999999999, "0.00001"},  // rounds up into fixed range
      {-0.000001, "-1E-6"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {4.9406564584124654e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
    char buffer[kFloatTextCapacity];
    // The result of FormatFloat marks how much of the buffer holds text, so the string is built
    // from it and does not rely on a terminator.
    EXPECT_EQ(std::string(buffer, FormatFloat(c.Value, buffer)), c.Text);
  }
}

TEST(FloatToStr, LongDoubleAndPrecision) {
  EXPECT_EQ(FloatToStr(1e20L), "1E20");
  EXPECT_EQ(FloatToStr(0.1L), "0.1");
  // Widening 0.1F to double gives about 0.10000000149, which would show at 15 digits; 7 digits is
  // what a float can carry.
  EXPECT_EQ(FloatToStr(static_cast<double>(0.1F), 7), "0.1");
  EXPECT_EQ(FloatToStr(1234.0, 3), "1.23E3");  // more integer digits than the precision
  // Leading zeros do not count as significant: 0.00123456789 keeps 1235 after rounding to 4
  // digits.
  EXPECT_EQ(FloatToStr(1.23456789e-3, 4), "0.001235");
  // Eighteen correct digits need a long double wider than double, since a double third already
  // differs from 0.333... at the 17th digit.
  EXPECT_EQ(FloatToStr(-1.0L / 3.0L, 18), "-0.333333333333333333");
}

// Formatting and parsing follow the same separator. Once it is a comma, text with a point is no
// longer a number.
TEST_F(FormatSettingsTest, FloatTextUsesTheDecimalSeparator) {
  TFormatSettings settings;
  settings.DecimalSeparator = ',';
  SetFormatSettings(settings);
  EXPECT_EQ(FloatToStr(-1.5), "-1,5");
  EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
  double value = 0;
  EXPECT_TRUE(TryStrToFloat("2,25", value));
  EXPECT_EQ(value, 2.25);
  EXPECT_FALSE(TryStrToFloat("2.25", value));
}

// Blanks may surround the number, and digits may be missing on one side of the point but not on
// both. An exponent marker needs digits after it. Too small a value such as 1e-400 becomes zero,
// but too large a value such as 1e400 is a failure.
TEST(StrToFloat, AcceptsTheNumberGrammarOnly) {
  struct Case {
    const char* Text;
    bool Parses;
    double Value;
  };
  const Case cases[] = {
      {"1.5", true, 1.5},     {"  -1.5\t", true, -1.5},
      {"+3", true, 3.0},      {".5", true, 0.5},
      {"5.", true, 5.0},      {"1e5", true, 1e5},
      {"1E+5", true, 1e5},    {"-2.5e-3", true, -2.5e-3},
      {"0", true, 0.0},       {"1e-400", true, 0.0},
      {"000.000", true, 0.0}, {"1e400", false, 0},
      {"", false, 0},         {"   ", false, 0},
      {"+", false, 0},        {"-", false, 0},
      {".", false, 0},        {"e5", false, 0},
      {"1e", false, 0},       {"1e+", false, 0},
      {"1.2.3", false, 0},    {"1,5", false, 0},
      {"abc", false, 0},      {"12abc", false, 0},
      {"inf", false, 0},      {"nan", false, 0},
      {"0x10", false, 0},     {"1 2", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : cases) {
    // No row that parses yields -99, so this marker shows whether a failed parse wrote to the
    // output.
    double value = -99.0;
    EXPECT_EQ(TryStrToFloat(c.Text, value), c.Parses) << '"' << c.Text << '"';
    if (c.Parses) {
      EXPECT_EQ(value, c.Value) << c.Text;
    } else {
      EXPECT_EQ(value, -99.0) << "output touched for " << c.Text;
      EXPECT_EQ(StrToFloatDef(c.Text, 7.5), 7.5);
    }
  }
}

TEST(StrToFloat, LongDigitRunsParse) {
  const std::string digits(400, '1');
  double value = 0;
  EXPECT_FALSE(TryStrToFloat(digits, value));  // 1.1E399 overflows
  // The same 400 digits behind the point are a small number, so length alone is no reason to
  // refuse the text.
  EXPECT_TRUE(TryStrToFloat("0." + digits, value));
  EXPECT_NEAR(value, 0.111111111111111, 1e-15);
}

// Fifteen digits do not identify a double uniquely, so the text must come back identical while the
// value need only be close.
TEST(FloatText, RoundTripsThroughText) {
  for (const double value :
       {0.1, -2.5, 123456789012345.0, 1e20, 1.5e-7, 0.00001, 3.14159265358979, -9.87654321e-100}) {
    double parsed = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(value), parsed)) << value;
    EXPECT_EQ(FloatToStr(parsed), FloatToStr(value));
    // The tolerance scales with the value; a fixed one would be meaningless across 1e20 and 1e-99.
    EXPECT_NEAR(parsed, value, std::fabs(value) * 1e-14);
  }
}

// Hexadecimal is marked by $ or 0x, and a sign goes in front of the marker, so "-$10" is -16.
// Leading blanks are accepted but, unlike in float text, a trailing one is not.
TEST(StrToInt, DecimalAndHexadecimalForms) {
  struct Case {
    const char* Text;
    bool Parses;
    std::int32_t Value;
  };
  // Decimal text must fit the signed range, whereas hexadecimal may fill all 32 bits. "$100000000"
  // needs a 33rd bit and fails.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-42", true, -42},
      {"+42", true, 42},
      {"  7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {"$FF", true, 255},
      {"0xff", true, 255},
      {"0XAbC", true, 0xABC},
      {"-$10", true, -16},
      {"$7FFFFFFF", true, 2147483647},
      {"$FFFFFFFF", true, -1},  // the bit pattern of the 32-bit width
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"7 ", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"12a", false, 0},
      {"$G", false, 0},
      {"x10", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = -99;
    EXPECT_EQ(TryStrToInt(c.Text, value), c.Parses) << '"' << c.Text << '"';
    // Covers both outcomes: the parsed value on success, the untouched marker on failure.
    EXPECT_EQ(value, c.Parses ? c.Value : -99) << c.Text;
    EXPECT_EQ(StrToIntDef(c.Text, -7), c.Parses ? c.Value : -7) << c.Text;
  }
}

TEST(StrToInt64, FullRangeAndOverflow) {
  std::int64_t value = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", value));
  EXPECT_EQ(value, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", value));
  EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", value));
  EXPECT_EQ(value, -1);
  // This is 2 to the power 32, which a 32-bit step on the way would turn into 0.
  EXPECT_TRUE(TryStrToInt64("4294967296", value));
  EXPECT_EQ(value, 4294967296);
  // One above the largest signed 64-bit value, so the default comes back instead of a wrapped
  // number.
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToInt64Def("99999999999999999999999", 5), 5);
  // Seventeen hexadecimal digits need 65 bits.
  EXPECT_EQ(StrToInt64Def("$10000000000000000", 5), 5);
}

TEST(IntToStr, RoundTripsThroughText) {
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{123456},
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    // The start value 1 is not in the list, so a parse that wrote nothing would be noticed.
    std::int64_t parsed = 1;
    ASSERT_TRUE(TryStrToInt64(IntToStr(value), parsed));
    EXPECT_EQ(parsed, value);
  }
  EXPECT_EQ(IntToStr(-2147483648), "-2147483648");
  EXPECT_EQ(UIntToStr(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

// True is written as -1, but reading accepts any nonzero number as true, including 0.5 and $1.
// Words match in either case. Blanks are tolerated around a number, as in " 1 ", but "True " is
// refused.
TEST(BoolText, WordsAndNumbers) {
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  struct Case {
    const char* Text;
    bool Parses;
    bool Value;
  };
  const Case cases[] = {
      {"True", true, true},  {"tRUE", true, true}, {"FALSE", true, false},  {"-1", true, true},
      {"0", true, false},    {"2", true, true},    {"0.5", true, true},     {"0.0", true, false},
      {" 1 ", true, true},   {"$0", true, false},  {"$1", true, true},      {"", false, false},
      {"yes", false, false}, {"T", false, false},  {"True ", false, false},
  };
  for (const Case& c : cases) {
    bool value = false;
    EXPECT_EQ(TryStrToBool(c.Text, value), c.Parses) << '"' << c.Text << '"';
    if (c.Parses) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
    // The rows that fail hold false, so a default of true proves that the default itself was
    // returned.
    EXPECT_EQ(StrToBoolDef(c.Text, true), c.Parses ? c.Value : true) << c.Text;
  }
  bool value = false;
  ASSERT_TRUE(TryStrToBool(BoolToStr(true), value));
  EXPECT_TRUE(value);
}

// Builds a value as a count of days from 1899-12-30 plus a fraction for the time of day.
TDateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               int millisecond = 0) {
  double days = 0;
  double fraction = 0;
  // A helper that returns a value cannot use the ASSERT macros, so a failed encoding is recorded
  // and the function still returns.
  EXPECT_TRUE(TryEncodeDate(year, month, day, days));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, millisecond, fraction));
  // Plain addition holds from 1899-12-30 onward. Before that date the time extends the number away
  // from zero, as -1.25 means 06:00 on day -1, so pass earlier dates here without a time.
  return TDateTime(days + fraction);
}

TEST(DateTimeText, TimeLeftOutAtMidnight) {
  EXPECT_EQ(DateTimeToStr(TDateTime(0)), "1899-12-30");
  EXPECT_EQ(DateTimeToStr(Date(2024, 2, 29)), "2024-02-29");
  EXPECT_EQ(DateTimeToStr(Date(2024, 2, 29, 0, 0, 1)), "2024-02-29 00:00:01");
  EXPECT_EQ(DateTimeToStr(Date(2023, 3, 15, 12, 30, 5)), "2023-03-15 12:30:05");
  EXPECT_EQ(DateTimeToStr(TDateTime(45000.5)), "2023-03-15 12:00:00");
  // Before 1899-12-30 the fraction still counts forward from the day's start.
  EXPECT_EQ(DateTimeToStr(TDateTime(-1.25)), "1899-12-29 06:00:00");
  // The day counts -693593 and 2958465 are the first and last dates that can be written, the years
  // 1 and 9999.
  EXPECT_EQ(DateTimeToStr(TDateTime(-693593.0)), "0001-01-01");
  EXPECT_EQ(DateTimeToStr(TDateTime(2958465.0)), "9999-12-31");
  // A fraction that rounds to the next midnight moves to the next day.
  EXPECT_EQ(DateTimeToStr(TDateTime(1.0 - 1e-10)), "1899-12-31");
}

TEST(DateTimeText, OutOfRangeValuesThrow) {
  // The first two values lie one day outside each end of the range. NaN matters because it fails
  // every ordered comparison and could slip through a careless range check.
  for (const double days : {-693594.0, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(ThrowsWithPrefix<EConvertError>([&] { DateTimeToStr(TDateTime(days)); },
                                                "Invalid date-time value"))
        << days;
  }
}

TEST(FormatDateTime, Tokens) {
  const TDateTime value = Date(2024, 3, 5, 7, 8, 9, 45);  // a Tuesday
  // The token mm is the month after yyyy but the minute after hh, hence 03 and 08 in one result.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm:ss.zzz", value), "2024-03-05 07:08:09.045");
  // Single letters drop the leading zeros, and n means minutes wherever it stands. The slash is a
  // placeholder that prints the configured date separator, here a dash.
  EXPECT_EQ(FormatDateTime("yy/m/d h:n:s z", value), "24-3-5 7:8:9 45");
  EXPECT_EQ(FormatDateTime("dddd d mmmm, ddd mmm", value), "Tuesday 5 March, Tue Mar");
  // Text in single or double quotes is copied without its quotes and is not read as tokens.
  EXPECT_EQ(FormatDateTime("'yyyy' \"mm\" yyyy", value), "yyyy mm 2024");
  EXPECT_EQ(FormatDateTime("[hh]", value), "[07]");
}

// A date needs its three parts and a time needs at least hours and minutes; seconds and their
// fraction are optional. Text with a time alone lands on day zero, so "12:00" is 0.5.
TEST(StrToDateTime, DefaultFormats) {
  struct Case {
    const char* Text;
    bool Parses;
    TDateTime Value;
  };
  // Two-digit years are placed in a century: 24 becomes 2024 and 99 becomes 1999. Digits after the
  // seconds are a decimal fraction, so ".5" is 500 milliseconds, and more than three of them are
  // refused. Days are checked against the month, leap years included.
  const Case cases[] = {
      {"2023-03-15", true, Date(2023, 3, 15)},
      {" 2023-3-5 ", true, Date(2023, 3, 5)},
      {"2023-03-15 12:30", true, Date(2023, 3, 15, 12, 30)},
      {"2023-03-15  12:30:05", true, Date(2023, 3, 15, 12, 30, 5)},
      {"2023-03-15 12:30:05.250", true, Date(2023, 3, 15, 12, 30, 5, 250)},
      {"2023-03-15 12:30:05.5", true, Date(2023, 3, 15, 12, 30, 5, 500)},
      {"24-01-02", true, Date(2024, 1, 2)},
      {"99-01-02", true, Date(1999, 1, 2)},
      {"12:00", true, TDateTime(0.5)},
      {"0001-01-01", true, TDateTime(-693593.0)},
      {"2024-02-29", true, Date(2024, 2, 29)},
      {"2023-02-29", false, {}},
      {"2023-13-01", false, {}},
      {"2023-00-10", false, {}},
      {"2023-04-31", false, {}},
      {"2023-03-15 24:00", false, {}},
      {"2023-03-15 12:60", false, {}},
      {"2023-03-15 12", false, {}},
      {"2023-03-15T12:00", false, {}},
      {"2023/03/15", false, {}},
      {"2023-03", false, {}},
      {"12345-01-01", false, {}},
      {"", false, {}},
      {"abc", false, {}},
      {"2023-03-15 12:30:05.1234", false, {}},
  };
  for (const Case& c : cases) {
    TDateTime value(-5);
    EXPECT_EQ(TryStrToDateTime(c.Text, value), c.Parses) << '"' << c.Text << '"';
    if (c.Parses) {
      // One millisecond is about 1.16e-8 of a day, so this tolerance still catches an error of a
      // single millisecond.
      EXPECT_NEAR(value.Days, c.Value.Days, 1e-9) << c.Text;
    } else {
      EXPECT_EQ(value.Days, -5) << c.Text;
      EXPECT_EQ(StrToDateTimeDef(c.Text, TDateTime(0)).Days, 0) << c.Text;
    }
  }
}

TEST(StrToDateTime, NegativeDatesRoundTrip) {
  for (const double days : {-1.25, -700.75, 0.0, 45000.5, 1.0 / 3.0}) {
    TDateTime parsed;
    const std::string text = DateTimeToStr(TDateTime(days));
    ASSERT_TRUE(TryStrToDateTime(text, parsed)) << text;
    // Default text carries whole seconds. The tolerance of 1e-5 day is 0.864 seconds, so being off
    // by one second would fail.
    EXPECT_NEAR(parsed.Days, days, 1e-5) << text;
  }
}

TEST_F(FormatSettingsTest, DatesFollowTheConfiguredFormats) {
  TFormatSettings settings;
  // The slash here and the colon below stand for the separators set next, which is why neither
  // appears in the output.
  settings.ShortDateFormat = "dd/mm/yyyy";
  settings.LongTimeFormat = "hh:nn";
  settings.DateSeparator = '.';
  settings.TimeSeparator = 'h';
  SetFormatSettings(settings);
  const TDateTime value = Date(2023, 3, 15, 9, 5);
  EXPECT_EQ(DateTimeToStr(value), "15.03.2023 09h05");
  TDateTime parsed;
  ASSERT_TRUE(TryStrToDateTime("15.03.2023 09h05", parsed));
  EXPECT_NEAR(parsed.Days, value.Days, 1e-9);
  // Parsing follows the configured order and separator, so the default form stops being accepted.
  EXPECT_FALSE(TryStrToDateTime("2023-03-15", parsed));
}

// Currency is an integer count of ten-thousandths. 0.00025 scales to 2.5 and goes to the even 2,
// while 0.00035 scales to 3.5 and goes to 4.
TEST(Currency, RoundsHalfToEven) {
  struct Case {
    double Value;
    std::int64_t Scaled;
  };
  // Each value times 10000 is exactly the half shown (or no half at all), in binary.
  const Case cases[] = {
      {0.00005, 0},
      {0.00025, 2},
      {0.00035, 4},
      {0.00045, 4},
      {-0.00025, -2},
      {-0.00035, -4},
      {1.23456, 12346},
      {1.2345, 12345},
      {-1.23456, -12346},
      {0.0, 0},
      {900000000000.0, 9000000000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurrencyFromDouble(c.Value).Scaled, c.Scaled) << c.Value;
  }
  EXPECT_EQ(RoundHalfEven(0.5), 0.0);
  EXPECT_EQ(RoundHalfEven(1.5), 2.0);
  EXPECT_EQ(RoundHalfEven(2.5), 2.0);
  EXPECT_EQ(RoundHalfEven(-2.5), -2.0);
  EXPECT_EQ(RoundHalfEven(-3.5), -4.0);
  EXPECT_EQ(RoundHalfEven(2.4999999), 2.0);
  EXPECT_EQ(RoundHalfEven(2.5000001), 3.0);
}

TEST(Currency, OutOfRangeFails) {
  Currency result = Currency::FromScaled(7);
  // The limit is the scaled 64-bit integer: 1e15 times 10000 is 1e19, above the maximum of about
  // 9.22e18.
  for (const double value : {1e15, -1e15, 1e300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(TryCurrencyFromDouble(value, result)) << value;
    // The 7 set before the loop must survive each failure.
    EXPECT_EQ(result.Scaled, 7);
    EXPECT_THROW(CurrencyFromDouble(value), EConvertError);
  }
}

TEST(Currency, Text) {
  // Trailing zeros are dropped, so a scaled -10000 prints as "-1" and not "-1.0000".
  EXPECT_EQ(CurrencyToStr(Currency::FromScaled(12345)), "1.2345");
  EXPECT_EQ(CurrencyToStr(Currency::FromScaled(-10000)), "-1");
  EXPECT_EQ(CurrencyToStr(Currency::FromScaled(1)), "0.0001");
  EXPECT_EQ(CurrencyToStr(Currency::FromScaled(0)), "0");
  // The exact amount is 922337203685477.5807. Text is limited to 15 significant digits, which
  // rounds the fraction away and the last digit up.
  EXPECT_EQ(CurrencyToStr(Currency::FromScaled(std::numeric_limits<std::int64_t>::max())),
            "922337203685478");
}

}  // namespace
}  // namespace tamsora::runtime
