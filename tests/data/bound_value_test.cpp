/*
 * Checks how ToBoundValue turns a TVarRec argument into a null, integer, float, text or blob value
 * for a database. Text that needs no conversion is a view of the argument's own characters, while
 * converted text is a view of the caller's scratch string, so whichever holds the bytes must
 * outlive the result. The ANSI code page decides which case applies. It is a setting shared by the
 * process, so the tests that change it put the old one back.
 */
#include "data/bound_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/code_page.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora::data {
namespace {

using TKind = TBoundValue::TKind;
using tamsora::test::ThrowsWithMessage;

// bytes must outlive the value.
TBoundValue Of(TKind kind, std::int64_t integer = 0, double real = 0.0,
               std::string_view bytes = {}) {
  TBoundValue value;
  value.Kind = kind;
  value.Integer = integer;
  value.Float = real;
  value.Bytes = bytes;
  return value;
}

// Restores the module's code page however the test ends.
class BoundValueUnderCodePage1252 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the next line sets 1252; the other way round TearDown would restore 1252 and
    // later tests would run under it.
    Previous_ = runtime::AnsiCodePage();
    runtime::SetAnsiCodePage(1252);
  }
  void TearDown() override { runtime::SetAnsiCodePage(Previous_); }

 private:
  std::uint32_t Previous_ = 0;
};

TEST_F(BoundValueUnderCodePage1252, EveryArgumentKindBecomesItsNeutralValueWithTextInUtf8) {
  const std::string ansi = "caf\xE9";  // "café" in code page 1252
  // The letter is U+00E9, the single byte E9 in code page 1252 but the pair C3 A9 in UTF-8, so the
  // expected text is five bytes where the input has four.
  const std::string utf8 = "caf\xC3\xA9";
  // The explicit length keeps the zero byte; built from the literal alone the string would end
  // after "a".
  const std::string withZero("a\0b", 3);
  const TShortString shortString(ansi);
  const std::u16string wide = u"caf\u00E9";
  const Variant nullVariant = Variant::Null();
  const Variant emptyVariant;
  const Variant trueVariant(true);
  const Variant smallVariant(std::int16_t{-7});
  const Variant bigVariant(std::uint64_t{1} << 40);
  const Variant doubleVariant(2.5);
  const Variant dateVariant(TDateTime(45000.25));
  // Scaled holds ten-thousandths, so 12345 is 1.2345.
  const Variant currencyVariant(Currency::FromScaled(12345));
  const Variant stringVariant(ansi);
  const Variant wideVariant(wide);
  const Variant bytesVariant = Variant::ByteArray({0, 1, 255});
  const std::string bytes("\0\1\xFF", 3);
  const struct {
    const char* Label;
    TVarRec Argument;
    TBoundValue Expected;
  } cases[] = {
      {"Integer", TVarRec(std::int32_t{-5}), Of(TKind::Integer, -5)},
      {"Int64", TVarRec(std::int64_t{1} << 40), Of(TKind::Integer, std::int64_t{1} << 40)},
      {"Boolean true", TVarRec(true), Of(TKind::Integer, 1)},
      {"Boolean false", TVarRec(false), Of(TKind::Integer, 0)},
      {"Char", TVarRec('\xE9'), Of(TKind::Text, 0, 0.0, "\xC3\xA9")},
      {"WideChar", TVarRec(u'\u00E9'), Of(TKind::Text, 0, 0.0, "\xC3\xA9")},
      {"Extended", TVarRec(1.25), Of(TKind::Float, 0, 1.25)},
      {"Currency", TVarRec(Currency::FromScaled(12345)), Of(TKind::Float, 0, 1.2345)},
      {"String", TVarRec(ansi), Of(TKind::Text, 0, 0.0, utf8)},
      {"String keeps every byte", TVarRec(withZero), Of(TKind::Text, 0, 0.0, withZero)},
      {"ShortString", TVarRec(shortString), Of(TKind::Text, 0, 0.0, utf8)},
      {"PChar", TVarRec(ansi.c_str()), Of(TKind::Text, 0, 0.0, utf8)},
      {"nil PChar", TVarRec(static_cast<const char*>(nullptr)), Of(TKind::Text)},
      {"PWideChar", TVarRec(wide.c_str()), Of(TKind::Text, 0, 0.0, utf8)},
      {"nil PWideChar", TVarRec(static_cast<const char16_t*>(nullptr)), Of(TKind::Text)},
      {"WideString", TVarRec(wide), Of(TKind::Text, 0, 0.0, utf8)},
      {"Variant Null", TVarRec(nullVariant), Of(TKind::Null)},
      {"Variant Empty", TVarRec(emptyVariant), Of(TKind::Null)},
      {"Variant Boolean", TVarRec(trueVariant), Of(TKind::Integer, 1)},
      {"Variant Smallint", TVarRec(smallVariant), Of(TKind::Integer, -7)},
      {"Variant UInt64", TVarRec(bigVariant), Of(TKind::Integer, std::int64_t{1} << 40)},
      {"Variant Double", TVarRec(doubleVariant), Of(TKind::Float, 0, 2.5)},
      {"Variant Date", TVarRec(dateVariant), Of(TKind::Float, 0, 45000.25)},
      {"Variant Currency", TVarRec(currencyVariant), Of(TKind::Float, 0, 1.2345)},
      {"Variant String", TVarRec(stringVariant), Of(TKind::Text, 0, 0.0, utf8)},
      {"Variant OleStr", TVarRec(wideVariant), Of(TKind::Text, 0, 0.0, utf8)},
      {"Variant byte array", TVarRec(bytesVariant), Of(TKind::Blob, 0, 0.0, bytes)},
  };
  for (const auto& c : cases) {
    // A fresh scratch for each case keeps one conversion from feeding the next, and it lives until
    // the comparison has read the result's bytes.
    std::string scratch;
    EXPECT_EQ(ToBoundValue(c.Argument, 1, scratch), c.Expected) << c.Label;
  }
}

TEST(BoundValue, UnderTheUtf8CodePageTextsAreTheArgumentsOwnBytesAndConversionsTheScratch) {
  const std::uint32_t previous = runtime::AnsiCodePage();
  runtime::SetAnsiCodePage(runtime::kCodePageUtf8);
  const std::string text = "a longer text than any small-string buffer holds";
  std::string scratch;
  // The TVarRec is gone at the end of this statement, so the view has to point into text itself.
  const TBoundValue borrowed = ToBoundValue(TVarRec(text), 1, scratch);
  EXPECT_EQ(borrowed.Bytes.data(), text.data());  // no copy
  EXPECT_FALSE(borrowed.Converted);
  // A Char argument holds no text of its own: it is converted into the scratch text.
  const TBoundValue character = ToBoundValue(TVarRec('x'), 2, scratch);
  EXPECT_TRUE(character.Converted);
  EXPECT_EQ(character.Bytes, "x");
  // The view is good while scratch lives and is not changed, so another conversion into the same
  // string would spoil it.
  EXPECT_EQ(character.Bytes.data(), scratch.data());
  EXPECT_EQ(borrowed.Bytes, text) << "a conversion touched a borrowed value";
  // Reached after a failed check too, since EXPECT macros carry on; an ASSERT above would return
  // and leave UTF-8 set.
  runtime::SetAnsiCodePage(previous);
}

// The kind decides, not the pointer's value: null object and interface pointers are refused, while
// a nil PChar in the table above becomes empty text. The number passed with the argument comes
// back in the message.
TEST(BoundValue, KindsWithoutADatabaseValueAreRefusedWithTheirPosition) {
  int local = 0;
  const Variant array = Variant::Array({Variant(1)});
  // All 64 bits set is 18446744073709551615, which would read as -1 if it were merely
  // reinterpreted as signed.
  const Variant tooBig(~std::uint64_t{0});
  std::string scratch;
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { (void)ToBoundValue(TVarRec(static_cast<const void*>(&local)), 3, scratch); },
      "Argument 3 cannot be bound: a pointer has no database value"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { (void)ToBoundValue(TVarRec(static_cast<TObject*>(nullptr)), 1, scratch); },
      "Argument 1 cannot be bound: an object has no database value"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { (void)ToBoundValue(TVarRec(static_cast<IInterface*>(nullptr)), 2, scratch); },
      "Argument 2 cannot be bound: an interface has no database value"));
  EXPECT_THROW((void)ToBoundValue(TVarRec(array), 1, scratch), XQException);
  // An unsigned value beyond the signed range is the Variant's overflow error, not a wrap.
  EXPECT_THROW((void)ToBoundValue(TVarRec(tooBig), 1, scratch), EVariantError);
}

}  // namespace
}  // namespace tamsora::data
