// The server's text forms of values, read without regard to the module's regional settings:
// numbers as the server writes them ("-12", "3.25", "1e+20", "NaN", "Infinity"), Booleans
// ("t" / "f"), dates and times in ISO form, and bytea in its hex ("\x0a1b") or escape form.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tamsora/types.h"

namespace tamsora::postgres {

// A whole decimal integer with an optional sign; false for anything else (or out of range).
[[nodiscard]] bool ParseServerInteger(std::string_view text, std::int64_t& value) noexcept;
// A number in the server's float or numeric form; false for anything else.
[[nodiscard]] bool ParseServerFloat(std::string_view text, double& value) noexcept;
// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss[.fraction][zone]" (also with "T"), or
// "hh:mm:ss[.fraction][zone]": the date and time of day as a TDateTime; a zone offset and a
// " BC" suffix are not applied. False for anything else.
[[nodiscard]] bool ParseServerDateTime(std::string_view text, TDateTime& value) noexcept;
// The bytes of a bytea value in hex form ("\x" then pairs of hex digits); false when text is
// not in that form (the caller then uses the library's own decoder).
[[nodiscard]] bool DecodeHexBytea(std::string_view text, std::string& bytes);

}  // namespace tamsora::postgres
