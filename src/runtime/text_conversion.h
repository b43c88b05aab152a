// The number, Boolean, date-time and Currency text conversions of the class library, under the
// module-wide format settings (format_settings.h).
//
// Rules:
// - Integer to text: decimal, "-" for negatives. Text to integer: optional leading blanks, an
//   optional sign, then decimal digits or hexadecimal digits after "$", "0x" or "0X"; nothing may
//   follow. Hexadecimal digits give the bit pattern of the target width ("$FFFFFFFF" is -1 as a
//   32-bit integer); a value outside the target's range and any other text fail.
// - Float to text, general format: up to 15 significant digits (fewer when asked), no trailing
//   zeros; fixed notation when the rounded value has at most 15 integer digits and a magnitude of
//   at least 0.00001, otherwise scientific: "E", a "-" only for negative exponents, no leading
//   zeros ("1E20", "1.5E-7"); 0 gives "0"; "NAN", "INF", "-INF" for the special values; the
//   decimal separator of the settings. Text to float: leading and trailing blanks, an optional
//   sign, digits with at most one decimal separator (the settings'), an optional exponent "E"/"e"
//   with optional sign; a value beyond the double range fails, one below it gives 0.
// - Boolean to text: "-1" / "0". Text to Boolean: "True" / "False" in any case, or a number
//   (non-zero is True); anything else fails.
// - Date-time to text: FormatDateTime with the short date format, a blank and the long time
//   format; the time is left out at exactly midnight. Text to date-time: a date in the order of
//   the short date format's y, m and d fields, separated by the date separator, optionally
//   followed by blanks and a time "h:n[:s[.z]]" (time separator); or a time alone. Blanks around
//   the text are allowed. Years of one or two digits mean 2000-2049 (below 50) or 1950-1999.
// - Currency: the value times 10000 rounded to the nearest integer, exact halves to the even
//   neighbour; to text as the float text of the value.
// Functions named Try* return false on failure and leave the output unchanged; *Def functions
// return their default instead.
// Threads: all functions may run on any thread (they only read the settings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tamsora/types.h"

namespace tamsora::runtime {

// Buffer sizes that the buffer forms below never exceed (no terminating zero is written).
inline constexpr std::size_t kIntTextCapacity = 24;
inline constexpr std::size_t kFloatTextCapacity = 32;

// Writes the decimal text of value into buffer (kIntTextCapacity chars); returns its length.
std::size_t FormatInt(std::int64_t value, char* buffer) noexcept;
std::size_t FormatUInt(std::uint64_t value, char* buffer) noexcept;
std::string IntToStr(std::int64_t value);
std::string UIntToStr(std::uint64_t value);

// Writes the general float text of value with at most precision (1 to 18, clamped) significant
// digits into buffer (kFloatTextCapacity chars); returns its length. Allocates nothing.
std::size_t FormatFloat(long double value, char* buffer, int precision = 15) noexcept;
std::size_t FormatFloat(double value, char* buffer, int precision = 15) noexcept;
std::string FloatToStr(long double value, int precision = 15);
std::string FloatToStr(double value, int precision = 15);

bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept;
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) noexcept;
bool TryStrToInt64(std::string_view text, std::int64_t& value) noexcept;
std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue) noexcept;

bool TryStrToFloat(std::string_view text, double& value) noexcept;
double StrToFloatDef(std::string_view text, double defaultValue) noexcept;

std::string BoolToStr(bool value);
bool TryStrToBool(std::string_view text, bool& value) noexcept;
bool StrToBoolDef(std::string_view text, bool defaultValue) noexcept;

// Formats value with the tokens: yyyy (yy: two digits), m/mm (month; minutes right after an
// h/hh field), mmm/mmmm (English month names), d/dd, ddd/dddd (English day names), h/hh, n/nn,
// s/ss, z/zzz (milliseconds), "/" (date separator), ":" (time separator), text in single or
// double quotes verbatim; every other character is copied. Throws EConvertError for a value
// outside the years 1 to 9999 (and NaN).
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string DateTimeToStr(TDateTime value);
bool TryStrToDateTime(std::string_view text, TDateTime& value) noexcept;
TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue) noexcept;

// Calendar helpers: days since 1899-12-30 for a valid date (false otherwise), and the reverse
// (false for a value outside the years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, double& days) noexcept;
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& fraction) noexcept;
struct TDecodedDateTime {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
  int DayOfWeek;  // 1 = Sunday
};
bool TryDecodeDateTime(TDateTime value, TDecodedDateTime& parts) noexcept;

// Value * 10000 rounded half to even; false for NaN and values outside the Currency range.
bool TryCurrencyFromDouble(double value, Currency& result) noexcept;
// As TryCurrencyFromDouble; throws EConvertError when the value does not fit.
Currency CurrencyFromDouble(double value);
// Rounds to the nearest integer, exact halves to the even neighbour (no range check).
double RoundHalfEven(double value) noexcept;
std::string CurrencyToStr(Currency value);

}  // namespace tamsora::runtime
