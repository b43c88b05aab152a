// Feeds arbitrary bytes through every text conversion, Format (with a fixed argument list),
// the Variant string conversions and the code-page conversions. Each must give a value or throw
// one of the module's exceptions; anything else (a crash, a sanitizer report, another exception
// type, a broken round trip) is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/code_page.h"
#include "runtime/format_settings.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"
#include "tamsora/format.h"
#include "tamsora/variant.h"

namespace {

using namespace tamsora;
using namespace tamsora::runtime;

// Stops the process with abort instead of an exception, because the catch clauses around the
// conversions would swallow an exception and the broken rule would go unnoticed.
void Require(bool condition) {
  if (!condition) std::abort();
}

void NumberConversions(std::string_view text) {
  std::int32_t integer = 0;
  (void)TryStrToInt(text, integer);
  (void)StrToIntDef(text, 0);
  std::int64_t wide = 0;
  if (TryStrToInt64(text, wide)) {
    std::int64_t again = 0;
    // Compares the values and not the texts, since different spellings may stand for one number.
    Require(TryStrToInt64(IntToStr(wide), again) && again == wide);
  }
  double number = 0;
  if (TryStrToFloat(text, number)) {
    // The parser has to refuse text that would give an infinity or a NaN.
    Require(std::isfinite(number));
    double again = 0;
    // Only asks that the written text parses again; the two values are not compared, so lost
    // digits are no finding.
    Require(TryStrToFloat(FloatToStr(number), again));
    Currency currency;
    // CurrencyToStr gets only values that the conversion accepted; a double it refuses is skipped.
    if (TryCurrencyFromDouble(number, currency)) (void)CurrencyToStr(currency);
  }
  (void)StrToFloatDef(text, 0);
  bool flag = false;
  (void)TryStrToBool(text, flag);
  TDateTime date;
  if (TryStrToDateTime(text, date)) {
    TDateTime again;
    Require(TryStrToDateTime(DateTimeToStr(date), again));
    // The tolerance of 0.001 day is 86.4 seconds, so seconds may be lost on the way, but a shift
    // of an hour (about 0.042) is caught.
    Require(std::fabs(again.Days - date.Days) < 1e-3);
  }
  // Here the input is the pattern and the date is fixed.
  try {
    (void)FormatDateTime(text, TDateTime(45000.123));
  } catch (const Exception&) {
  }
}

void Formatting(std::string_view text) {
  // Named locals, so that they outlive args even where an argument only refers to its value.
  const std::string str = "str";
  const std::u16string wideText = u"wide";
  const Variant variant(2.5);
  const Variant null = Variant::Null();
  const TShortString shortText("short");
  const TVarRec args[] = {42,
                          std::int64_t{-7},
                          str,
                          1.5L,
                          Currency::FromScaled(12345),
                          variant,
                          null,
                          'c',
                          u'w',
                          wideText,
                          "pchar",
                          u"pwide",
                          true,
                          shortText,
                          static_cast<const void*>(&str)};
  // Accepts only EConvertError, a narrower choice than in the other functions here.
  try {
    (void)Format(text, TArgs(std::span<const TVarRec>(args)));
  } catch (const EConvertError&) {
  }
}

void VariantConversions(std::string_view text) {
  const Variant value{std::string(text)};
  // Gives each conversion its own try block, so that one that throws does not keep the next from
  // running.
  const auto attempt = [](const auto& body) {
    try {
      body();
    } catch (const Exception&) {  // cast, overflow and date range errors
    }
  };
  attempt([&] { (void)value.AsInteger(); });
  attempt([&] { (void)value.AsInt64(); });
  attempt([&] { (void)value.AsDouble(); });
  attempt([&] { (void)value.AsBoolean(); });
  attempt([&] { (void)value.AsCurrency(); });
  attempt([&] { (void)value.AsDateTime(); });
  attempt([&] { (void)value.AsWideString(); });
  for (const TVarType type :
       {TVarType::Smallint, TVarType::Integer, TVarType::Single, TVarType::Double,
        TVarType::Currency, TVarType::Date, TVarType::OleStr, TVarType::Boolean, TVarType::ShortInt,
        TVarType::Byte, TVarType::Word, TVarType::LongWord, TVarType::Int64, TVarType::UInt64}) {
    // Two steps under test: text to type, then the result back to text.
    attempt([&] { (void)value.AsType(type).AsString(); });
  }
}

void CodePages(std::string_view text) {
  // Each two bytes become one unit, unpaired surrogates included, and an odd last byte is dropped:
  // 5 bytes give 2 units.
  const std::u16string units(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2);
  for (const std::uint32_t page : {kCodePageUtf8, 1252U, kCodePageAscii}) {
    SetAnsiCodePage(page);
    (void)AnsiToUtf8(text);
    (void)Utf8ToAnsi(text);
    (void)AnsiToUtf16(text);
    (void)Utf16ToAnsi(units);
    (void)AnsiUpperCase(text);
    // A copy, because the call changes its buffer in place and the input must stay as it is.
    std::string buffer(text);
    AnsiUpperBuffer(buffer.data(), buffer.size());
    if (page == 1252U) {
      // 8-bit text survives the trip through UTF-16 except for the bytes 1252 leaves undefined.
      const std::string back = Utf16ToAnsi(AnsiToUtf16(text));
      // Checks the length only: one byte gives one unit and one unit gives one byte.
      Require(back.size() == text.size());
    }
  }
  // Decoding is idempotent once the replacement characters are in.
  const std::u16string decoded = Utf8ToUtf16(text);
  Require(Utf8ToUtf16(Utf16ToUtf8(decoded)) == decoded);
  const std::string encoded = Utf16ToUtf8(units);
  Require(Utf16ToUtf8(Utf8ToUtf16(encoded)) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks the settings and still belongs to the text: "1" (0x31) is odd and takes
  // the comma, "2" (0x32) keeps the defaults.
  if (size > 0 && (data[0] & 1U) != 0) {
    TFormatSettings settings;
    settings.DecimalSeparator = ',';
    settings.ShortDateFormat = "dd/mm/yyyy";  // two-digit years do not round-trip
    settings.DateSeparator = '.';
    SetFormatSettings(settings);
  }
  NumberConversions(text);
  Formatting(text);
  VariantConversions(text);
  CodePages(text);
  // The settings outlive this call, so they are put back before the next input.
  ResetFormatSettings();
  return 0;
}
