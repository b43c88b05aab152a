/*
 * Converts integers, floats, Booleans, date-times and Currency values to text and back. The
 * parsers check the grammar themselves and leave the rounding of floats to the standard library's
 * to_chars and from_chars. Date text runs through ScanDate and ScanTime into the calendar
 * encoders, whose day count and day fraction are then joined into one number; FormatDateTime goes
 * the other way through TryDecodeDateTime. The public parsers write their output only once the
 * whole text has been accepted. The one shared state is the format settings, read anew on each
 * call.
 */
#include "runtime/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "runtime/format_settings.h"
#include "tamsora/exceptions.h"

namespace tamsora::runtime {

namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Only spaces and tabs go; a line break stays in the text and makes the parsers that call this
// fail. Text of blanks alone becomes empty.
std::string_view TrimBlanks(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds the ASCII letters only and asks no locale, so bytes above 127 must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The value 0 to 15 of a hexadecimal digit in either case, or -1, which ParseInteger takes as the
// end of valid input.
int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The integer grammar of the header for a signed type of width Bits.
template <class Signed>
bool ParseInteger(std::string_view text, Signed& value) noexcept {
  using Unsigned = std::make_unsigned_t<Signed>;
  // No trailing trim follows, so "12 " fails while " 12" is read. value is written only at the two
  // successful ends.
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches empty text, a lone sign and a bare prefix: "0x" moves i by two and ends here, whereas
  // a plain "0" fails the prefix test and is read as decimal.
  if (i == text.size()) return false;
  Unsigned magnitude = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return false;
      // Tests that the top four bits are still free before shifting. The check is on the value,
      // not on the digit count, so "$00000000FF" is a valid 32-bit integer.
      if (magnitude > (std::numeric_limits<Unsigned>::max() >> 4)) return false;
      magnitude = static_cast<Unsigned>((magnitude << 4) | static_cast<Unsigned>(digit));
    }
    // The sign negates the bit pattern modulo 2^width: "-$1" gives the 32-bit pattern FFFFFFFF,
    // which is -1. Unsigned arithmetic keeps the wrap-around well defined.
    const Unsigned bits = negative ? static_cast<Unsigned>(Unsigned{0} - magnitude) : magnitude;
    value = static_cast<Signed>(bits);
    return true;
  }
  // The negative side reaches one further: for 32 bits the limit is 2147483647, or 2147483648
  // after a minus, so that the smallest value can be read.
  const Unsigned limit = negative ? static_cast<Unsigned>(std::numeric_limits<Signed>::max()) + 1U
                                  : static_cast<Unsigned>(std::numeric_limits<Signed>::max());
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<Unsigned>(c - '0');
    // Rearranged from magnitude * 10 + digit > limit so that nothing overflows. With limit
    // 2147483647 and magnitude 214748364, digit 7 gives (2147483640) / 10 = 214748364 and passes;
    // digit 8 gives 214748363 and fails.
    if (magnitude > (limit - digit) / 10U) return false;
    magnitude = static_cast<Unsigned>(magnitude * 10U + digit);
  }
  // Negating while still unsigned yields the smallest value too; its magnitude has no positive
  // signed counterpart.
  value = negative ? static_cast<Signed>(Unsigned{0} - magnitude) : static_cast<Signed>(magnitude);
  return true;
}

// The error code of to_chars is not looked at: the longest 64-bit texts have 20 characters, below
// kIntTextCapacity.
std::size_t WriteUnsigned(std::uint64_t value, char* buffer) noexcept {
  const auto result = std::to_chars(buffer, buffer + kIntTextCapacity, value);
  return static_cast<std::size_t>(result.ptr - buffer);
}

// Lets to_chars round to precision digits in scientific form, takes that text apart into bare
// digits and a decimal exponent, drops trailing zeros and lays the digits out again as fixed or
// scientific. Choosing the layout after rounding matters: 999.6 at precision 3 becomes "1.00e+03"
// and so prints as "1E3", not as "1000".
template <class Float>
std::size_t FormatGeneral(Float value, char* buffer, int precision) noexcept {
  // The upper bound also keeps the digits within the digits array and the longest result within
  // kFloatTextCapacity.
  precision = std::clamp(precision, 1, 18);
  char* out = buffer;
  if (std::isnan(value)) {
    std::copy_n("NAN", 3, out);
    return 3;
  }
  if (value < 0) *out++ = '-';
  if (std::isinf(value)) {
    std::copy_n("INF", 3, out);
    return static_cast<std::size_t>(out - buffer) + 3;
  }
  // Negative zero is not below 0, so no sign has been written before this point.
  if (value == 0) {
    buffer[0] = '0';  // also for -0
    return 1;
  }
  // Rounded to precision digits by the standard library: "d.ddd...e[+-]xx".
  char scientific[64];
  // The precision of to_chars counts digits after the point, hence one less than the significant
  // digits wanted. The sign is already in the buffer, so the absolute value is passed.
  const auto converted = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                       std::chars_format::scientific, precision - 1);
  const char* end = converted.ptr;
  char digits[24];
  std::size_t count = 0;
  const char* p = scientific;
  // Gathers the digits without the point: 1234.5 arrives as "1.23450000000000e+03" and leaves
  // 123450000000000, later trimmed to 12345, with exponent 3.
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  if (p < end) {
    ++p;  // 'e'
    const bool negativeExponent = *p == '-';
    ++p;  // sign
    std::from_chars(p, end, exponent);
    if (negativeExponent) exponent = -exponent;
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  const char separator = FormatSettings().DecimalSeparator;
  // An exponent equal to precision would need more integer digits than were rounded, so it goes
  // scientific. -5 is still fixed: 0.00001 prints in full, 0.000001 as "1E-6".
  if (exponent >= precision || exponent < -5) {
    *out++ = digits[0];
    // A single digit gets no separator: "1E20", not "1.E20".
    if (count > 1) {
      *out++ = separator;
      std::memcpy(out, digits + 1, count - 1);
      out += count - 1;
    }
    *out++ = 'E';
    if (exponent < 0) *out++ = '-';
    out += WriteUnsigned(static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent), out);
  } else if (exponent >= 0) {
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // Trailing zeros were trimmed from digits, so those that belong to the integer part are put
    // back: 100 is held as "1" with exponent 2 and needs two zeros.
    for (std::size_t i = 0; i < integerDigits; ++i) *out++ = i < count ? digits[i] : '0';
    if (count > integerDigits) {
      *out++ = separator;
      std::memcpy(out, digits + integerDigits, count - integerDigits);
      out += count - integerDigits;
    }
  } else {
    *out++ = '0';
    *out++ = separator;
    // Writes one zero fewer than the size of the exponent: for 0.05 (exponent -2) one zero follows
    // the separator, then the digits.
    for (int i = -1; i > exponent; --i) *out++ = '0';
    std::memcpy(out, digits, count);
    out += count;
  }
  return static_cast<std::size_t>(out - buffer);
}

// --- Dates -------------------------------------------------------------------------------------

constexpr double kMinDays = -693593.0;  // 0001-01-01
// Compared with the whole day only, so every time of day on this last date is still in range.
constexpr double kMaxDays = 2958465.0;  // 9999-12-31
constexpr std::int64_t kMillisecondsPerDay = 86400000;
// The link between the two day counts: the civil-date functions count from 1970, the date-time
// values from 1899-12-30.
constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 in days since 1899-12-30

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table; TryEncodeDate tests it before calling.
int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day comes last, where it shifts no other month.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
  // and so on, matching the real month lengths.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 days make 400 years; 719468 moves the zero to 1970-01-01. That date gives era 4, yoe
  // 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, by the same March-based years and 400-year eras.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era in
  // year 399: for doe 146096 the dividend is 145999, not 146000.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Turns the March-based month back: 0 to 9 are March to December, 10 and 11 are January and
  // February, which then add one to the year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// Pads with zeros on the left and cuts nothing off: 7 at two digits gives "07", 123 at one digit
// stays "123". value must not be negative, or the zeros would stand before the sign.
void AppendNumber(std::string& out, int value, int minDigits) {
  char buffer[kIntTextCapacity];
  const std::size_t length = FormatInt(value, buffer);
  for (auto i = static_cast<int>(length); i < minDigits; ++i) out.push_back('0');
  out.append(buffer, length);
}

// The length of the run of one letter starting at at, with case ignored, so "Yyyy" is one field of
// four. at must lie inside format.
std::size_t RunLength(std::string_view format, std::size_t at) noexcept {
  std::size_t end = at + 1;
  const char c = static_cast<char>(format[at] | 0x20);
  while (end < format.size() && static_cast<char>(format[end] | 0x20) == c) ++end;
  return end - at;
}

// A run of 1 to maxDigits decimal digits at text[at]; advances at.
bool ScanNumber(std::string_view text, std::size_t& at, std::size_t maxDigits, int& value,
                std::size_t* digitCount = nullptr) noexcept {
  std::size_t count = 0;
  int result = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // A longer run fails as a whole instead of being split, which also keeps result from
    // overflowing at the small limits used here. at may have moved on failure, so callers must
    // reset it before trying something else.
    if (++count > maxDigits) return false;
    result = result * 10 + (text[at] - '0');
    ++at;
  }
  if (count == 0) return false;
  value = result;
  if (digitCount != nullptr) *digitCount = count;
  return true;
}

bool ScanChar(std::string_view text, std::size_t& at, char c) noexcept {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

bool ScanDate(std::string_view text, std::size_t& at, const TFormatSettings& settings,
              double& days) noexcept {
  // Field order from the short date format; "ymd" when it names not all three.
  char order[3] = {'y', 'm', 'd'};
  std::size_t found = 0;
  char seen[3] = {};
  for (const char raw : settings.ShortDateFormat) {
    const char c = static_cast<char>(raw | 0x20);
    // Only the first occurrence of each letter counts: "dd.mm.yyyy" gives d, m, y.
    if ((c == 'y' || c == 'm' || c == 'd') && std::find(seen, seen + found, c) == seen + found &&
        found < 3) {
      seen[found++] = c;
    }
  }
  if (found == 3) std::copy(seen, seen + 3, order);
  int year = 0;
  int month = 0;
  int day = 0;
  for (int field = 0; field < 3; ++field) {
    // The separator is checked between fields only; what follows the third field is left to the
    // caller.
    if (field > 0 && !ScanChar(text, at, settings.DateSeparator)) return false;
    int number = 0;
    std::size_t digits = 0;
    if (!ScanNumber(text, at, order[field] == 'y' ? 4 : 2, number, &digits)) return false;
    if (order[field] == 'y') {
      // The digits typed decide, not the value: "24" is 2024 and "75" is 1975, but "0024" is the
      // year 24.
      year = digits <= 2 ? number + (number < 50 ? 2000 : 1900) : number;
    } else if (order[field] == 'm') {
      month = number;
    } else {
      day = number;
    }
  }
  return TryEncodeDate(year, month, day, days);
}

bool ScanTime(std::string_view text, std::size_t& at, const TFormatSettings& settings,
              double& fraction) noexcept {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  if (!ScanNumber(text, at, 2, hour) || !ScanChar(text, at, settings.TimeSeparator) ||
      !ScanNumber(text, at, 2, minute)) {
    return false;
  }
  // Seconds are optional, but once the separator is there digits must follow: "12:30" is read,
  // "12:30:" fails.
  if (ScanChar(text, at, settings.TimeSeparator)) {
    if (!ScanNumber(text, at, 2, second)) return false;
    // Both "." and the decimal separator of the settings introduce the milliseconds.
    if (ScanChar(text, at, '.') || ScanChar(text, at, settings.DecimalSeparator)) {
      std::size_t digits = 0;
      if (!ScanNumber(text, at, 3, millisecond, &digits)) return false;
      // The digits are a decimal fraction, so missing places are filled on the right: ".5" is 500
      // ms and ".05" is 50 ms.
      for (; digits < 3; ++digits) millisecond *= 10;
    }
  }
  return TryEncodeTime(hour, minute, second, millisecond, fraction);
}

}  // namespace

// --- Integers ----------------------------------------------------------------------------------

std::size_t FormatInt(std::int64_t value, char* buffer) noexcept {
  const auto result = std::to_chars(buffer, buffer + kIntTextCapacity, value);
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::size_t FormatUInt(std::uint64_t value, char* buffer) noexcept {
  return WriteUnsigned(value, buffer);
}

std::string IntToStr(std::int64_t value) {
  char buffer[kIntTextCapacity];
  return std::string(buffer, FormatInt(value, buffer));
}

std::string UIntToStr(std::uint64_t value) {
  char buffer[kIntTextCapacity];
  return std::string(buffer, FormatUInt(value, buffer));
}

bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept {
  return ParseInteger(text, value);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) noexcept {
  std::int32_t value = defaultValue;
  return ParseInteger(text, value) ? value : defaultValue;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) noexcept {
  return ParseInteger(text, value);
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue) noexcept {
  std::int64_t value = defaultValue;
  return ParseInteger(text, value) ? value : defaultValue;
}

// --- Floats ------------------------------------------------------------------------------------

std::size_t FormatFloat(long double value, char* buffer, int precision) noexcept {
  return FormatGeneral(value, buffer, precision);
}

std::size_t FormatFloat(double value, char* buffer, int precision) noexcept {
  return FormatGeneral(value, buffer, precision);
}

std::string FloatToStr(long double value, int precision) {
  char buffer[kFloatTextCapacity];
  return std::string(buffer, FormatFloat(value, buffer, precision));
}

std::string FloatToStr(double value, int precision) {
  char buffer[kFloatTextCapacity];
  return std::string(buffer, FormatFloat(value, buffer, precision));
}

bool TryStrToFloat(std::string_view text, double& value) noexcept {
  text = TrimBlanks(text);
  const char separator = FormatSettings().DecimalSeparator;
  // Validate the grammar and estimate the decimal magnitude (position of the first significant
  // digit) so that an out-of-range result can be told apart as overflow or underflow.
  std::size_t i = 0;
  // The sign is kept apart and applied at the end, because from_chars accepts no "+". Checking the
  // grammar here also shuts out "inf" and "nan", which from_chars would take.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  std::int64_t integerDigits = 0;  // significant digits before the separator
  std::int64_t leadingZeros = 0;   // zeros right after the separator before any significant one
  bool anyDigit = false;
  bool significant = false;
  std::size_t separatorAt = std::string_view::npos;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (c != '0') significant = true;
      if (separatorAt == std::string_view::npos) {
        if (significant) ++integerDigits;
      } else if (!significant) {
        ++leadingZeros;
      }
    } else if (c == separator && separatorAt == std::string_view::npos) {
      separatorAt = i;
    } else {
      // A second separator stops the scan here too and then fails below, as it is no exponent
      // sign.
      break;
    }
  }
  if (!anyDigit) return false;
  std::int64_t exponent = 0;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return false;
      // Stops growing once past 100000, so a long run of exponent digits cannot overflow; the
      // estimate needs only the sign of the sum for ordinary lengths of text.
      if (exponent < 100000) exponent = exponent * 10 + (c - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  // Zero is zero under any exponent, so "0e999" is settled without the magnitude estimate. The
  // sign is kept as negative zero.
  if (!significant) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  // The standard parser wants "." and no "+": copy when the text differs from that form.
  char local[128];
  std::string_view parsed = text.substr(mantissaStart);
  std::string copy;
  if (separator != '.' && separatorAt != std::string_view::npos) {
    const std::size_t length = text.size() - mantissaStart;
    char* target = local;
    if (length > sizeof local) {
      copy.assign(parsed);
      target = copy.data();
    } else {
      std::memcpy(local, parsed.data(), length);
    }
    // The position was found in the whole text, whereas the copy begins after the sign, hence the
    // subtraction.
    target[separatorAt - mantissaStart] = '.';
    parsed = std::string_view(target, length);
  }
  double result = 0.0;
  const auto converted = std::from_chars(parsed.data(), parsed.data() + parsed.size(), result,
                                         std::chars_format::general);
  if (converted.ec == std::errc::result_out_of_range) {
    // from_chars reports both directions with one code. "1e400" gives 1 + 400 = 401, an overflow;
    // "0.001e-400" gives -400 - 2 = -402, an underflow.
    const std::int64_t magnitude =
        integerDigits > 0 ? integerDigits + exponent : exponent - leadingZeros;
    if (magnitude > 0) return false;  // overflow
    result = 0.0;                     // underflow
  } else if (converted.ec != std::errc() || converted.ptr != parsed.data() + parsed.size()) {
    return false;
  }
  value = negative ? -result : result;
  return true;
}

double StrToFloatDef(std::string_view text, double defaultValue) noexcept {
  double value = defaultValue;
  return TryStrToFloat(text, value) ? value : defaultValue;
}

// --- Booleans ----------------------------------------------------------------------------------

std::string BoolToStr(bool value) { return value ? "-1" : "0"; }

// No blanks are allowed around the two words, though the number forms accept them as their own
// parsers do.
bool TryStrToBool(std::string_view text, bool& value) noexcept {
  if (EqualsNoCase(text, "True")) {
    value = true;
    return true;
  }
  if (EqualsNoCase(text, "False")) {
    value = false;
    return true;
  }
  double number = 0.0;
  if (TryStrToFloat(text, number)) {
    value = number != 0.0;
    return true;
  }
  // Reached for integer forms that the float grammar rejects, such as "$1" or "0x10".
  std::int64_t integer = 0;
  if (TryStrToInt64(text, integer)) {
    value = integer != 0;
    return true;
  }
  return false;
}

bool StrToBoolDef(std::string_view text, bool defaultValue) noexcept {
  bool value = defaultValue;
  return TryStrToBool(text, value) ? value : defaultValue;
}

// --- Dates -------------------------------------------------------------------------------------

bool TryEncodeDate(int year, int month, int day, double& days) noexcept {
  // The order matters: month is known to be valid before DaysInMonth uses it as an index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  days = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDays);
  return true;
}

// 24:00 and a second of 60 are refused, so fraction stays below 1.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& fraction) noexcept {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return false;
  }
  // Summed in whole milliseconds first, so the division is the only step that rounds; 06:00 is
  // 21600000 / 86400000 = 0.25.
  const std::int64_t total =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  fraction = static_cast<double>(total) / static_cast<double>(kMillisecondsPerDay);
  return true;
}

// The integer part is the day and the size of the fraction is the time of day, also before the
// epoch: -1.25 is 06:00 on 1899-12-29, not 18:00 on the day before. parts is filled only after the
// last check.
bool TryDecodeDateTime(TDateTime value, TDecodedDateTime& parts) noexcept {
  const double days = value.Days;
  if (!std::isfinite(days)) return false;
  double whole = std::trunc(days);
  // Must come before the conversion to an integer, which is undefined for a double outside the
  // integer's range.
  if (whole < kMinDays || whole > kMaxDays) return false;
  // Rounding, not cutting, brings back the millisecond that was encoded although its fraction is
  // seldom exact in binary.
  auto milliseconds =
      static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * kMillisecondsPerDay));
  auto dayNumber = static_cast<std::int64_t>(whole);
  if (milliseconds >= kMillisecondsPerDay) {  // rounded up to the next midnight
    milliseconds = 0;
    // Adding one is right for negative days as well: the midnight that ends day -1 begins day 0.
    ++dayNumber;
    if (static_cast<double>(dayNumber) > kMaxDays) return false;
  }
  CivilFromDays(dayNumber - kUnixEpochDays, parts.Year, parts.Month, parts.Day);
  // Day 0, 1899-12-30, was a Saturday: (0 + 7 + 6) % 7 + 1 = 7. Adding 7 after the first remainder
  // lifts negative days above zero.
  parts.DayOfWeek = static_cast<int>(((dayNumber % 7) + 7 + 6) % 7) + 1;
  parts.Millisecond = static_cast<int>(milliseconds % 1000);
  milliseconds /= 1000;
  parts.Second = static_cast<int>(milliseconds % 60);
  milliseconds /= 60;
  parts.Minute = static_cast<int>(milliseconds % 60);
  parts.Hour = static_cast<int>(milliseconds / 60);
  return true;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  TDecodedDateTime parts{};
  if (!TryDecodeDateTime(value, parts)) {
    throw EConvertError("Invalid date-time value (" + FloatToStr(value.Days) + ")");
  }
  const TFormatSettings& settings = FormatSettings();
  std::string out;
  // Set by an hour field and cleared by the next field of another kind. Separators, quoted text
  // and copied characters leave it alone, so in "hh:mm" the mm still means minutes.
  bool afterHour = false;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    const char lower = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      const std::size_t close = format.find(c, i + 1);
      // A quote without a partner runs to the end of the format.
      const std::size_t stop = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    if (c == '/') {
      out.push_back(settings.DateSeparator);
      ++i;
      continue;
    }
    if (c == ':') {
      out.push_back(settings.TimeSeparator);
      ++i;
      continue;
    }
    if (lower != 'y' && lower != 'm' && lower != 'd' && lower != 'h' && lower != 'n' &&
        lower != 's' && lower != 'z') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t run = RunLength(format, i);
    i += run;
    switch (lower) {
      case 'y':
        if (run <= 2) {
          AppendNumber(out, parts.Year % 100, 2);
        } else {
          AppendNumber(out, parts.Year, 4);
        }
        break;
      case 'm':
        // Only one or two letters can mean minutes; "mmm" after an hour is still the month name.
        if (afterHour && run <= 2) {
          AppendNumber(out, parts.Minute, static_cast<int>(run));
        } else if (run <= 2) {
          AppendNumber(out, parts.Month, static_cast<int>(run));
        } else {
          const std::string_view name = kMonthNames[parts.Month - 1];
          out.append(run == 3 ? name.substr(0, 3) : name);
        }
        break;
      case 'd':
        if (run <= 2) {
          AppendNumber(out, parts.Day, static_cast<int>(run));
        } else {
          const std::string_view name = kDayNames[parts.DayOfWeek - 1];
          out.append(run == 3 ? name.substr(0, 3) : name);
        }
        break;
      case 'h':
        AppendNumber(out, parts.Hour, run >= 2 ? 2 : 1);
        break;
      case 'n':
        AppendNumber(out, parts.Minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        AppendNumber(out, parts.Second, run >= 2 ? 2 : 1);
        break;
      default:  // 'z'
        AppendNumber(out, parts.Millisecond, run >= 3 ? 3 : 1);
        break;
    }
    afterHour = lower == 'h';
  }
  return out;
}

std::string DateTimeToStr(TDateTime value) {
  TDecodedDateTime parts{};
  if (!TryDecodeDateTime(value, parts)) {
    throw EConvertError("Invalid date-time value (" + FloatToStr(value.Days) + ")");
  }
  const TFormatSettings& settings = FormatSettings();
  std::string text = FormatDateTime(settings.ShortDateFormat, value);
  // Looks at the rounded parts, so a value less than half a millisecond before midnight shows as
  // the next date alone, in step with what FormatDateTime prints.
  if (parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0 || parts.Millisecond != 0) {
    text.push_back(' ');
    text += FormatDateTime(settings.LongTimeFormat, value);
  }
  return text;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) noexcept {
  text = TrimBlanks(text);
  const TFormatSettings& settings = FormatSettings();
  std::size_t at = 0;
  double days = 0.0;
  double fraction = 0.0;
  if (ScanDate(text, at, settings, days)) {
    if (at < text.size()) {
      // Something must separate date and time; trailing blanks were trimmed already, so a time has
      // to follow.
      if (!IsBlank(text[at])) return false;
      while (at < text.size() && IsBlank(text[at])) ++at;
      if (!ScanTime(text, at, settings, fraction) || at != text.size()) return false;
    }
  } else {
    // ScanDate may have consumed digits before it failed, as with the "12" of "12:30", so the time
    // is read from the start.
    at = 0;
    if (!ScanTime(text, at, settings, fraction) || at != text.size()) return false;
  }
  // Before the epoch the time is subtracted, to match TryDecodeDateTime: 06:00 on day -1 is -1.25.
  value = TDateTime(days < 0 ? days - fraction : days + fraction);
  return true;
}

TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue) noexcept {
  TDateTime value = defaultValue;
  return TryStrToDateTime(text, value) ? value : defaultValue;
}

// --- Currency ----------------------------------------------------------------------------------

double RoundHalfEven(double value) noexcept {
  if (!std::isfinite(value)) return value;
  double rounded = std::floor(value);
  const double difference = value - rounded;  // exact
  // 2.5 stays 2 and 3.5 becomes 4. Below zero the same test holds: -2.5 has the floor -3, which is
  // odd, so it goes up to -2.
  if (difference > 0.5 || (difference == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  return rounded;
}

bool TryCurrencyFromDouble(double value, Currency& result) noexcept {
  const double scaled = RoundHalfEven(value * 10000.0);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written as a negated range so that NaN, for which both comparisons are false, fails too. The
  // upper bound is strict: 2^63 itself does not fit, while -2^63 does.
  if (!(scaled >= -kLimit && scaled < kLimit)) return false;
  result = Currency::FromScaled(static_cast<std::int64_t>(scaled));
  return true;
}

Currency CurrencyFromDouble(double value) {
  Currency result;
  if (!TryCurrencyFromDouble(value, result)) {
    throw EConvertError("Value " + FloatToStr(value) + " is outside the Currency range");
  }
  return result;
}

// Uses the default 15 significant digits, so decimals give way in very large amounts:
// 922337203685477.5807 prints as "922337203685478".
std::string CurrencyToStr(Currency value) {
  return FloatToStr(static_cast<long double>(value.Scaled) / 10000.0L);
}

}  // namespace tamsora::runtime
