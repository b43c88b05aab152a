// The declared width of a client dataset's string fields: how many bytes of a value fit, cut at a
// character boundary, and what a write of a longer value does. Pure functions; safe from any
// thread as long as the code page does not change meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clientdata/field_def.h"
#include "clientdata/field_type.h"

namespace tamsora::clientdata {

// What a write of a string longer than its field's width does: the value is cut to the width,
// or the write is refused with XQException and the field keeps its value.
enum class TStringOverflow : std::uint8_t { Truncate, Refuse };

// The number of leading bytes of bytes (the stored form of kind) that fit def's width: all of
// them for a field that is no string or declares no width (Size 0). An 8-bit string's width
// counts bytes and is never cut inside a UTF-8 sequence when the code page is UTF-8; a wide
// string's counts UTF-16 units and is never cut inside a surrogate pair.
[[nodiscard]] std::size_t FittingLength(const TFieldDef& def, TStorageKind kind,
                                        std::string_view bytes);

}  // namespace tamsora::clientdata
