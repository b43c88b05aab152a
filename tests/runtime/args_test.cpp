/*
 * Checks the text that TVarRec gives for numbers, booleans, characters, strings, Variants and null
 * pointers, and that a Variant holding an array throws instead. Character results depend on the
 * process-wide ANSI code page, so the table runs under 1252, one character is repeated under
 * UTF-8, and the previous page is put back at the end.
 */
#include "tamsora/args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/code_page.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora {
namespace {

TEST(TVarRecText, EveryKind) {
  const std::uint32_t previous = runtime::AnsiCodePage();
  runtime::SetAnsiCodePage(1252);
  // The explicit length keeps the zero byte in the string. The expected text is "ab", because
  // conversion stops at the first zero.
  const std::string withZero("ab\0cd", 5);
  const std::u16string wideWithZero(u"w\u00E9\0x", 4);
  const TShortString shortText("short");
  const Variant number(2.5);
  const Variant null = Variant::Null();
  const Variant empty;
  const Variant text("v");
  int object = 0;
  struct Case {
    TVarRec Arg;
    std::string Expected;
  };
  // True gives -1, a character that 1252 lacks gives "?", and Currency counts ten-thousandths, so
  // 12345 reads 1.2345. Null pointers give an empty text.
  const Case cases[] = {
      {TVarRec(-42), "-42"},
      {TVarRec(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {TVarRec(true), "-1"},
      {TVarRec(false), "0"},
      {TVarRec('x'), "x"},
      {TVarRec(u'\u00E9'), "\xE9"},
      {TVarRec(u'\u4E2D'), "?"},
      {TVarRec(1e20), "1E20"},
      {TVarRec(0.1L + 0.2L), "0.3"},
      {TVarRec(-1.5e-7), "-1.5E-7"},
      {TVarRec(Currency::FromScaled(12345)), "1.2345"},
      {TVarRec(Currency::FromScaled(-50000)), "-5"},
      {TVarRec(withZero), "ab"},
      {TVarRec(shortText), "short"},
      {TVarRec("pchar"), "pchar"},
      {TVarRec(static_cast<const char*>(nullptr)), ""},
      {TVarRec(u"p\u00E9\0q"), "p\xE9"},
      {TVarRec(static_cast<const char16_t*>(nullptr)), ""},
      {TVarRec(wideWithZero), "w\xE9"},
      {TVarRec(number), "2.5"},
      {TVarRec(text), "v"},
      {TVarRec(null), ""},
      {TVarRec(empty), ""},
      {TVarRec(static_cast<const void*>(&object)), ""},
      {TVarRec(static_cast<TObject*>(nullptr)), ""},
      {TVarRec(static_cast<const TClassInfo*>(nullptr)), ""},
      {TVarRec(static_cast<IInterface*>(nullptr)), ""},
  };
  for (const Case& c : cases) {
    // The kind number identifies the failing row.
    EXPECT_EQ(c.Arg.ToText(), c.Expected) << static_cast<int>(c.Arg.Kind());
  }
  runtime::SetAnsiCodePage(runtime::kCodePageUtf8);
  EXPECT_EQ(TVarRec(u'\u00E9').ToText(), "\xC3\xA9");
  runtime::SetAnsiCodePage(previous);
}

TEST(TVarRecText, VariantWithoutTextThrows) {
  const Variant array = Variant::Array({Variant(1)});
  EXPECT_THROW(TVarRec(array).ToText(), EVariantTypeCastError);
}

}  // namespace
}  // namespace tamsora
