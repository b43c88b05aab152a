/*
 * Parses the text forms in which the server sends numbers, dates, times and bytea values. Each
 * parser reports malformed text by returning false, and an output may already hold a partial
 * result by then, so a caller may use it only after true. ParseServerDateTime tries a leading date
 * first and otherwise reads the text as a bare time; both routes share ParseTime, which reads its
 * fields through Digits.
 */
#include "postgres/server_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/text_conversion.h"

namespace tamsora::postgres {

namespace {

// Reads count digits at text[pos]; false when they are not all digits.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  // Checked before any character is read, so callers may pass a position near or past the end of
  // text.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "hh:mm:ss[.fraction]" at text[pos] (the rest, a zone, ignored); the fraction of a day.
bool ParseTime(std::string_view text, std::size_t pos, double& fraction) {
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!Digits(text, pos, 2, hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
      !Digits(text, pos + 3, 2, minute)) {
    return false;
  }
  pos += 5;
  if (pos < text.size() && text[pos] == ':') {
    if (!Digits(text, pos + 1, 2, second)) return false;
    pos += 3;
  }
  // Holds a fraction of a second despite its name: ".25" adds 2 * 0.1 and 5 * 0.01 to give 0.25,
  // which is divided by the 86400 seconds of a day below.
  double micro = 0;
  if (pos < text.size() && text[pos] == '.') {
    double scale = 0.1;
    for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      micro += (text[pos] - '0') * scale;
      scale /= 10;
    }
  }
  // "24:00:00" is the end of the day and gives a whole day, 1.0, without going through
  // TryEncodeTime.
  if (hour == 24 && minute == 0 && second == 0) {
    fraction = 1.0;
    return true;
  }
  if (!runtime::TryEncodeTime(hour, minute, second, 0, fraction)) return false;
  fraction += micro / 86400.0;
  return true;
}

}  // namespace

bool ParseServerInteger(std::string_view text, std::int64_t& value) noexcept {
  // std::from_chars accepts a leading minus but no plus, so the plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // ptr must reach the end, or "12abc" would pass as 12.
  return error == std::errc() && ptr == end && !text.empty();
}

bool ParseServerFloat(std::string_view text, double& value) noexcept {
  if (text == "NaN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (text == "Infinity") {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "-Infinity") {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty();
}

bool ParseServerDateTime(std::string_view text, TDateTime& value) noexcept {
  int year = 0;
  int month = 0;
  int day = 0;
  // The length test comes before text[4] and text[7] are read; && keeps that order.
  if (Digits(text, 0, 4, year) && text.size() >= 10 && text[4] == '-' &&
      Digits(text, 5, 2, month) && text[7] == '-' && Digits(text, 8, 2, day)) {
    double days = 0;
    if (!runtime::TryEncodeDate(year, month, day, days)) return false;
    // Stays 0 for a date alone. With a time, a day number of -2 at 06:00 becomes -2.25, while 2 at
    // 06:00 becomes 2.25.
    double fraction = 0;
    if (text.size() > 10 && (text[10] == ' ' || text[10] == 'T') && text.substr(10) != " BC") {
      if (!ParseTime(text, 11, fraction)) return false;
    }
    // Before the epoch the time of day counts away from zero, as TDateTime keeps it.
    value = TDateTime(days < 0 ? days - fraction : days + fraction);
    return true;
  }
  double fraction = 0;
  if (!ParseTime(text, 0, fraction)) return false;
  value = TDateTime(fraction);
  return true;
}

bool DecodeHexBytea(std::string_view text, std::string& bytes) {
  // The length is even because the prefix takes two characters and each byte two more: "\x0a1b"
  // has 6 and yields (6 - 2) / 2 = 2 bytes.
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) return false;
  bytes.clear();
  bytes.reserve((text.size() - 2) / 2);
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 2; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    // A bad digit leaves the bytes decoded so far in the output.
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>((high << 4) | low));
  }
  return true;
}

}  // namespace tamsora::postgres
