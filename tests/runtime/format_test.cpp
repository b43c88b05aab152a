/*
 * Drives Format with tables of a format string, an argument list and the text expected back, then
 * with a second table whose rows must raise EConvertError with an exact message. The separators
 * come from settings shared with the runtime, so the test that changes them also resets them
 * before it ends. The last test reaches the same formatting through XQException::CreateFmt, where
 * a bad format surfaces as a conversion error instead of the requested exception.
 */
#include "tamsora/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/format_settings.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora {
namespace {

using test::ThrowsWithMessage;

// The Variant arguments are judged by what they hold: the text "17" satisfies %d, 12.5 satisfies
// %f and %g, and Null prints as nothing under %s.
TEST(Format, Directives) {
  const std::string text = "abc";
  const std::u16string wide = u"wide";
  const TShortString shortText("short");
  const Variant variant(12.5);
  const Variant null = Variant::Null();
  const Variant number("17");
  struct Case {
    const char* Format;
    std::vector<TVarRec> Args;
    const char* Expected;
  };
  // Precision on %d pads with zeros behind the sign (-42 under %.5d gives -00042), while width
  // pads with spaces, even when written %05d. For %u and %x the argument's own width counts: -1 is
  // 4294967295 as a 32-bit value and 18446744073709551615 as a 64-bit one. An explicit index also
  // moves the cursor, so "%1:s %0:s %s" ends with argument 1 again. A star takes its number from
  // the arguments, and a negative width such as -4 aligns left.
  const Case cases[] = {
      {"plain", {}, "plain"},
      {"100%%", {}, "100%"},
      {"List index out of bounds (%d)", {42}, "List index out of bounds (42)"},
      {"%d|%d", {-7, std::int64_t{-9223372036854775807 - 1}}, "-7|-9223372036854775808"},
      {"%.5d|%.2d", {-42, 123}, "-00042|123"},
      {"%5d|%-5d|%05d", {1, 2, 3}, "    1|2    |    3"},
      {"%u|%u", {-1, std::int64_t{-1}}, "4294967295|18446744073709551615"},
      {"%x|%.4X|%x", {255, 10, std::int64_t{-1}}, "FF|000A|FFFFFFFFFFFFFFFF"},
      {"%s-%s-%s", {text, "lit", shortText}, "abc-lit-short"},
      {"%s|%s|%s", {wide, 'c', u'w'}, "wide|c|w"},
      {"%.2s|%8s|%-5s|", {text, text, text}, "ab|     abc|abc  |"},
      {"%s|%s|%d", {variant, null, number}, "12.5||17"},
      {"%f|%.0f|%.3f", {3.14159, 2.5, -0.0001}, "3.14|2|0.000"},
      {"%e|%.3e", {1.5, -12345.678}, "1.50000000000000E+000|-1.23E+004"},
      {"%g|%g|%.3g", {0.1, 1e20, 1234.5}, "0.1|1E20|1.23E3"},
      {"%n|%.0n|%m", {1234567.891, -1234.5, 1000.0}, "1,234,567.89|-1,234|1,000.00"},
      {"%f|%n", {Currency::FromScaled(12345), 999.999}, "1.23|1,000.00"},
      {"%f", {1e20}, "1.00000000000000E+020"},
      {"%g|%f", {variant, variant}, "12.5|12.50"},
      {"%p", {static_cast<const void*>(nullptr)}, "0000000000000000"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}, "   7|8  |2.2"},
      {"%*d", {-4, 7}, "7   "},
      {"%D %S", {5, "x"}, "5 x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.Format, c.Args), c.Expected) << c.Format;
  }
}

TEST(Format, UsesTheDecimalAndThousandSeparators) {
  runtime::TFormatSettings settings;
  settings.DecimalSeparator = ',';
  settings.ThousandSeparator = '.';
  // These settings outlive the test body, so later tests would format with them if they were not
  // reset below.
  runtime::SetFormatSettings(settings);
  // EXPECT_EQ does not stop the test, so the reset still runs after a mismatch.
  EXPECT_EQ(Format("%n|%g|%e", {1234.5, 0.5, 1.0}), "1.234,50|0,5|1,00000000000000E+000");
  runtime::ResetFormatSettings();
}

// Matching is strict for plain values: %d refuses 1.5 and true, and %f refuses the integer 1. Both
// messages quote the whole format string, not just the directive that failed.
TEST(Format, BadDirectivesAndArgumentsThrow) {
  const std::string text = "abc";
  const Variant letters("abc");
  const Variant null = Variant::Null();
  const Variant array = Variant::Array({});
  struct Case {
    const char* Format;
    std::vector<TVarRec> Args;
    const char* Message;
  };
  // Indexes count from zero, so "%2:d" with two arguments points past the end. In "%*d" with one
  // argument the 5 is used up as the width and nothing is left to print.
  const Case cases[] = {
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
      {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
      {"%d", {letters}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {null}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {array}, "Format '%s' invalid or incompatible with argument"},
      {"%*d", {"x", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%q", {1}, "Format '%q' invalid or incompatible with argument"},
      {"abc %", {1}, "Format 'abc %' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%:d", {1}, "Format '%:d' invalid or incompatible with argument"},
      {"%99999999999d", {1}, "Format '%99999999999d' invalid or incompatible with argument"},
      {"%.2000000s", {text}, "Format '%.2000000s' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%s", {}, "No argument for format '%s'"},
      {"%2:d", {1, 2}, "No argument for format '%2:d'"},
      {"%*d", {5}, "No argument for format '%*d'"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { Format(c.Format, c.Args); }, c.Message))
        << c.Format;
  }
}

TEST(Format, MakesXQExceptionMessages) {
  const XQException error = XQException::CreateFmt(0, "List index out of bounds (%d)", {5});
  EXPECT_STREQ(error.what(), "List index out of bounds (5)");
  EXPECT_EQ(error.ErrorCode(), 0);
  // The format asks for an argument that is not there, so the throw happens while the message is
  // built.
  EXPECT_THROW(XQException::CreateFmt(0, "%s", {}), EConvertError);
}

}  // namespace
}  // namespace tamsora
