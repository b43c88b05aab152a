// The value forms that data packets use, shared by the XML and binary readers and writers and by
// the fields: dates as day serials and milliseconds, packet float and decimal texts, base64.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tamsora/types.h"

namespace tamsora::clientdata {

// text without its leading and trailing blanks and tabs.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);

// A point in time as a day serial (0001-01-01 is 1) and milliseconds since midnight.
struct TTimeStamp {
  std::int32_t Date = 0;
  std::int32_t Time = 0;
};
inline constexpr std::int32_t kMillisecondsPerDay = 86400000;
inline constexpr std::int32_t kSerialOf18991230 = 693594;

// TDateTime days (before 1899-12-30 the fraction counts forward from midnight, as the platform
// encodes it) to a stamp rounded to the millisecond, and back.
[[nodiscard]] TTimeStamp ToTimeStamp(TDateTime value) noexcept;
[[nodiscard]] TDateTime FromTimeStamp(TTimeStamp stamp) noexcept;

// The calendar date of a day serial and back (proleptic Gregorian; false outside 1-9999).
bool SerialToCivil(std::int32_t serial, int& year, int& month, int& day) noexcept;
bool CivilToSerial(int year, int month, int day, std::int32_t& serial) noexcept;

// Packet texts of dates: "yyyymmdd", "hh:nn:" + 5 digits (seconds * 1000 + ms), and
// date + "T" + time (time left out at midnight). Parsing skips non-digits in the date, pads a
// short seconds part on the right; nullopt for a text that is no valid date or time.
[[nodiscard]] std::string FormatPacketDate(TDateTime value);
[[nodiscard]] std::string FormatPacketTime(TDateTime value);
[[nodiscard]] std::string FormatPacketDateTime(TDateTime value);
[[nodiscard]] std::optional<TDateTime> ParsePacketDate(std::string_view text);
[[nodiscard]] std::optional<TDateTime> ParsePacketTime(std::string_view text);
[[nodiscard]] std::optional<TDateTime> ParsePacketDateTime(std::string_view text);

// The shortest text that reads back as exactly value: "." decimal point, "E" exponent only
// outside 1E-5 .. 1E15 ("1E20", "1.5E-7"). NaN and infinities have no packet form: nullopt.
[[nodiscard]] std::optional<std::string> FormatPacketFloat(double value);
// Blanks around, an optional sign, "e"/"E" exponents and a trailing "." are accepted.
[[nodiscard]] std::optional<double> ParsePacketFloat(std::string_view text);
// A decimal integer with optional blanks around and a sign.
[[nodiscard]] std::optional<std::int64_t> ParsePacketInteger(std::string_view text);

// A plain decimal text with exactly scale fraction digits (none and no point for scale 0),
// rounded half away from zero; accepts what ParsePacketFloat accepts. nullopt when it is no
// number.
[[nodiscard]] std::optional<std::string> NormalizeDecimal(std::string_view text, int scale);
// True when text is already what NormalizeDecimal gives for it (the cheap test before it).
[[nodiscard]] bool IsCanonicalDecimal(std::string_view text, int scale) noexcept;

[[nodiscard]] std::string EncodeBase64(std::string_view bytes);
// Standard alphabet with "=" padding; whitespace is skipped. nullopt for any other character or
// a bad length.
[[nodiscard]] std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace tamsora::clientdata
