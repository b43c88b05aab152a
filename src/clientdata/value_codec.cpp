/*
 * Converts between values and their packet texts in both directions. Formatting a date rounds the
 * TDateTime to a day serial and milliseconds in ToTimeStamp, then splits the serial with
 * SerialToCivil; parsing one runs the other way through CivilToSerial and FromTimeStamp. The
 * date-time and integer parsers try a fixed layout first and fall back to a tolerant scan when it
 * does not match. Decimals are handled as digit strings, so they keep digits a double would lose;
 * only exponent forms pass through a double. The parsers report bad text as nullopt and leave the
 * error message to the caller.
 */
#include "clientdata/value_codec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tamsora::clientdata {

namespace {

// Pads with zeros to at least width digits; a longer number is written whole, not cut.
void AppendDigits(std::string& out, int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  out += buffer;
}

// 1970-01-01 relative days of a civil date, and back (Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the year's end.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Adding unsigned -3 wraps around to m - 3, which numbers March 0 and February 11. The 153 / 5
  // step gives the days before that month: April (1) gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? static_cast<unsigned>(-3) : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years; 719468 moves the origin from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kSerialOfEpoch = 719163;  // serial of 1970-01-01

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Reverses DaysFromCivil. Serial 1 gives z = 306, era 0, yoe 0, doy 306 and mp 10, hence
// 0001-01-01. The outputs stay untouched when it returns false.
bool SerialToCivil(std::int32_t serial, int& year, int& month, int& day) noexcept {
  if (serial < 1 || serial > 3652059) return false;  // 0001-01-01 .. 9999-12-31
  const std::int64_t z = static_cast<std::int64_t>(serial) - kSerialOfEpoch + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last day of an era, doe 146096, gives
  // (146096 - 100 + 4 - 1) / 365 = 399; without the corrections it would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
  return true;
}

// Writes serial only on success, so a caller's value survives a refused date.
bool CivilToSerial(int year, int month, int day, std::int32_t& serial) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays below.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  serial = static_cast<std::int32_t>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kSerialOfEpoch);
  return true;
}

TTimeStamp ToTimeStamp(TDateTime value) noexcept {
  // Gives the zero stamp for a value no date can hold. Its Date 0 lies below the first valid
  // serial, so SerialToCivil refuses it. The bound also keeps the integer casts below in range.
  if (!std::isfinite(value.Days) || std::fabs(value.Days) > 3e6) return {};
  // The fraction is a time of day even for negative values, so whole days and fraction are split
  // toward zero: -1.25 is day -1 at 06:00, serial 693593 with 21600000 ms.
  const double whole = std::trunc(value.Days);
  auto ms =
      static_cast<std::int64_t>(std::llround(std::fabs(value.Days - whole) * kMillisecondsPerDay));
  auto days = static_cast<std::int64_t>(whole);
  if (ms >= kMillisecondsPerDay) {
    ms -= kMillisecondsPerDay;
    days += value.Days < 0 ? -1 : 1;
  }
  return {static_cast<std::int32_t>(days + kSerialOf18991230), static_cast<std::int32_t>(ms)};
}

TDateTime FromTimeStamp(TTimeStamp stamp) noexcept {
  const double days = static_cast<double>(stamp.Date) - kSerialOf18991230;
  const double fraction = static_cast<double>(stamp.Time) / kMillisecondsPerDay;
  // Before 1899-12-30 the time is subtracted, mirroring ToTimeStamp: serial 693593 at 06:00
  // becomes -1 - 0.25 = -1.25.
  return TDateTime(days >= 0 ? days + fraction : days - fraction);
}

std::string FormatPacketDate(TDateTime value) {
  int year = 0, month = 0, day = 0;
  // A date outside years 1 to 9999 is written as "00000000", which ParsePacketDate refuses.
  if (!SerialToCivil(ToTimeStamp(value).Date, year, month, day)) year = month = day = 0;
  std::string out;
  AppendDigits(out, year, 4);
  AppendDigits(out, month, 2);
  AppendDigits(out, day, 2);
  return out;
}

// Uses only the time of day. 45296789 ms gives "12:34:56789", the last group being seconds and
// milliseconds together.
std::string FormatPacketTime(TDateTime value) {
  const std::int32_t ms = ToTimeStamp(value).Time;
  std::string out;
  AppendDigits(out, ms / 3600000, 2);
  out += ':';
  AppendDigits(out, ms / 60000 % 60, 2);
  out += ':';
  AppendDigits(out, ms % 60000, 5);
  return out;
}

std::string FormatPacketDateTime(TDateTime value) {
  std::string out = FormatPacketDate(value);
  // Tests the rounded milliseconds, so a value less than half a millisecond after midnight is
  // written as a date alone.
  if (ToTimeStamp(value).Time != 0) {
    out += 'T';
    out += FormatPacketTime(value);
  }
  return out;
}

std::optional<TDateTime> ParsePacketDate(std::string_view text) {
  int digits[8];
  int count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    // A ninth digit fails here, before it could be written past the array.
    if (count == 8) return std::nullopt;
    digits[count++] = c - '0';
  }
  if (count != 8) return std::nullopt;
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[4] * 10 + digits[5];
  const int day = digits[6] * 10 + digits[7];
  std::int32_t serial = 0;
  if (!CivilToSerial(year, month, day, serial)) return std::nullopt;
  return FromTimeStamp({serial, 0});
}

std::optional<TDateTime> ParsePacketTime(std::string_view text) {
  text = TrimBlanks(text);
  int parts[3] = {0, 0, 0};
  int widths[3] = {0, 0, 0};
  int part = 0;
  for (const char c : text) {
    if (c == ':') {
      // A third colon fails before part can index past the arrays.
      if (++part > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      // The width limits also keep the accumulated numbers small enough not to overflow.
      if (++widths[part] > (part == 2 ? 5 : 2)) return std::nullopt;
      parts[part] = parts[part] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  // Hours and minutes are required, seconds are not: "12:30" is valid.
  if (part < 1 || widths[0] == 0 || widths[1] == 0) return std::nullopt;
  // "12:30:15" has the seconds part 15, padded to 15000 ms, and so means 15 seconds.
  for (int pad = widths[2]; pad < 5; ++pad) parts[2] *= 10;  // right-padded seconds
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59999) return std::nullopt;
  const std::int32_t ms = parts[0] * 3600000 + parts[1] * 60000 + parts[2];
  return TDateTime(static_cast<double>(ms) / kMillisecondsPerDay);
}

std::optional<TDateTime> ParsePacketDateTime(std::string_view text) {
  // The canonical forms "yyyymmdd" and "yyyymmddThh:nn:sssss" without the general scan.
  const auto digit = [&](std::size_t i) { return static_cast<unsigned>(text[i] - '0'); };
  // Returns ~0U for a non-digit. That value also fails the upper limits on hour, minute and ms
  // below, so those need no separate test.
  const auto digitsAt = [&](std::size_t from, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      // A character below '0' wraps to a large unsigned number, so one comparison covers both
      // sides.
      if (digit(i) > 9) return ~0U;
      value = value * 10 + digit(i);
    }
    return value;
  };
  // The size is tested first, so the fixed indexes stay inside text. A mismatch is not yet an
  // error: "20240315T12:30:15" with three trailing blanks has 20 characters, fails on its seconds
  // and is then read by the general scan.
  if (text.size() == 8 ||
      (text.size() == 20 && text[8] == 'T' && text[11] == ':' && text[14] == ':')) {
    const unsigned year = digitsAt(0, 4), month = digitsAt(4, 2), day = digitsAt(6, 2);
    std::int32_t serial = 0;
    if (year != ~0U && month != ~0U && day != ~0U &&
        CivilToSerial(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                      serial)) {
      if (text.size() == 8) return FromTimeStamp({serial, 0});
      const unsigned hour = digitsAt(9, 2), minute = digitsAt(12, 2), ms = digitsAt(15, 5);
      if (hour <= 23 && minute <= 59 && ms <= 59999) {
        return FromTimeStamp(
            {serial, static_cast<std::int32_t>(hour * 3600000 + minute * 60000 + ms)});
      }
    }
  }
  const std::size_t t = text.find_first_of("Tt");
  const std::optional<TDateTime> date = ParsePacketDate(text.substr(0, t));
  if (!date) return std::nullopt;
  if (t == std::string_view::npos) return date;
  const std::optional<TDateTime> time = ParsePacketTime(text.substr(t + 1));
  if (!time) return std::nullopt;
  // Joined as a stamp because adding the day values is wrong before 1899-12-30: day -1 plus 0.25
  // is -0.75, which means 18:00 on day 0.
  const TTimeStamp stamp{ToTimeStamp(*date).Date, ToTimeStamp(*time).Time};
  return FromTimeStamp(stamp);
}

std::optional<std::string> FormatPacketFloat(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0) return std::string(std::signbit(value) ? "-0" : "0");
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back exactly. The rest of the
  // method only lays those digits out anew.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digits;
  bool negative = false;
  for (const char c : sci.substr(0, e)) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a minus but no plus, so the plus is stepped over.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  std::string out = negative ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    // 1.5e-5 has digits "15" and exponent -5: four zeros after the point give "0.000015".
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
      // 1.5e3 has two digits for four integer places and becomes "1500"; 1234.5 takes the other
      // branch and is split after its fourth digit.
      if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, integerDigits);
        out += '.';
        out += digits.substr(integerDigits);
      }
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  }
  return out;
}

std::optional<double> ParsePacketFloat(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars would refuse a leading plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return std::nullopt;
  std::string_view rest(result.ptr,
                        static_cast<std::size_t>(text.data() + text.size() - result.ptr));
  if (rest == ".") rest = {};
  // from_chars also reads "inf" and "nan", which the finite test turns away.
  if (!rest.empty() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParsePacketInteger(std::string_view text) {
  // The common form, an optional minus and up to 18 digits (never overflowing), without the
  // general scan.
  const bool minus = !text.empty() && text.front() == '-';
  // Empty text and a lone minus give zero digits and go on to the general scan, which refuses
  // them.
  if (const std::size_t digits = text.size() - (minus ? 1 : 0); digits > 0 && digits <= 18) {
    std::int64_t value = 0;
    std::size_t i = minus ? 1 : 0;
    for (; i < text.size(); ++i) {
      const auto digit = static_cast<unsigned>(text[i] - '0');
      if (digit > 9) break;
      value = value * 10 + static_cast<std::int64_t>(digit);
    }
    if (i == text.size()) return minus ? -value : value;
  }
  // Reached for blanks, a plus sign or 19 and more digits. Overflow and trailing characters give
  // nullopt, never a clipped value.
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Rounds on the text itself: "2.675" at scale 2 becomes digits "267", is raised to "268" and gives
// "2.68". scale must not be negative.
std::optional<std::string> NormalizeDecimal(std::string_view text, int scale) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string integer;
  std::string fraction;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') integer += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
  }
  if (i != text.size() || (integer.empty() && fraction.empty())) {
    // An exponent form goes through the float value.
    const std::optional<double> value = ParsePacketFloat(text);
    // The bound keeps the printed number within the buffer: at most 301 integer digits, a sign, a
    // point and the fraction, which fits for scales up to 64.
    if (!value || std::fabs(*value) > 1e300) return std::nullopt;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", scale, negative ? -*value : *value);
    // The printed text has no exponent, so this recursion does not repeat.
    return NormalizeDecimal(buffer, scale);
  }
  const auto places = static_cast<std::size_t>(scale);
  // Must look at the first dropped digit before resize cuts it off; resize also pads a short
  // fraction with zeros.
  bool roundUp = fraction.size() > places && fraction[places] >= '5';
  fraction.resize(places, '0');
  std::string digits = integer;
  digits.append(fraction);
  if (digits.empty()) digits.assign(1, '0');
  if (roundUp) {
    // Carries through nines from the right. "9.99" at scale 1 turns "99" into "00", then gains a
    // leading 1 and ends as "10.0".
    std::size_t k = digits.size();
    while (k > 0) {
      if (digits[k - 1] == '9') {
        digits[--k] = '0';
      } else {
        ++digits[k - 1];
        break;
      }
    }
    if (k == 0) digits.insert(digits.begin(), '1');
  }
  // The fraction is counted from the end, so a digit added in front by the carry lands in the
  // integer part.
  std::string whole = digits.substr(0, digits.size() - places);
  const std::size_t firstDigit = whole.find_first_not_of('0');
  whole = firstDigit == std::string::npos ? "0" : whole.substr(firstDigit);
  std::string out = whole;
  if (places > 0) {
    out += '.';
    out.append(digits, digits.size() - places);
  }
  // Tested after rounding, so "-0.004" at scale 2 gives "0.00" without a minus.
  if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

// At scale 2 "12.50" passes, while "12.5", "012.50" and "+12.50" do not, so a caller can store a
// passing text as it stands.
bool IsCanonicalDecimal(std::string_view text, int scale) noexcept {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t first = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const std::size_t integerDigits = i - first;
  if (integerDigits == 0 || (integerDigits > 1 && text[first] == '0')) return false;
  std::size_t fractionDigits = 0;
  bool nonZero = false;
  for (std::size_t k = first; k < i; ++k) nonZero |= text[k] != '0';
  if (scale > 0) {
    if (i == text.size() || text[i] != '.') return false;
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fractionDigits) {
      nonZero |= text[i] != '0';
    }
  }
  // "-0.00" normalizes to "0.00".
  return i == text.size() && fractionDigits == static_cast<std::size_t>(scale) &&
         (first == 0 || nonZero);
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) {
    // Through unsigned char, so a byte above 127 does not sign-extend over its neighbours in n.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  // Written as i + 2 < size because size - 2 would wrap around for short input.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two symbols, the second filled up with zero bits: "A" becomes "QQ==". Two
  // bytes left give three symbols and one "=".
  if (i + 1 == bytes.size()) {
    const std::uint32_t n = at(i) << 16;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Built once on first use; -1 marks characters outside the alphabet.
  static const auto kValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int k = 0; k < 64; ++k)
      values[static_cast<unsigned char>(kAlphabet[k])] = static_cast<signed char>(k);
    return values;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  int padding = 0;
  std::size_t symbols = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // Padding counts as a symbol too, since the total must be a multiple of four.
    ++symbols;
    if (c == '=') {
      if (++padding > 2) return std::nullopt;
      continue;
    }
    const signed char value = kValues[static_cast<unsigned char>(c)];
    // Data after padding is refused, so joined texts such as "QQ==QQ==" do not decode.
    if (value < 0 || padding > 0) return std::nullopt;
    accumulator = accumulator << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    // Only the low bits of the accumulator are still pending; older ones shift out at the top
    // harmlessly.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(accumulator >> bits & 0xFF);
    }
  }
  // Bits left over from a padded last group are dropped. Empty text decodes to an empty string,
  // not nullopt.
  if (symbols % 4 != 0) return std::nullopt;
  return out;
}

}  // namespace tamsora::clientdata
