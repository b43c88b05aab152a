// printf-style formatting of argument lists, for exception messages (XQException::CreateFmt)
// and the module's fixed texts. Thread-safe (reads the module's format settings).
#pragma once

#include <string>
#include <string_view>

#include "tamsora/args.h"

namespace tamsora {

// Formats args into format. Directives: %% and %[index:][-][width][.precision]type, where index,
// width and precision are decimal numbers or "*" (an Integer argument; a negative width justifies
// left). Each directive reads exactly one argument (the next, or the one at index, 0-based):
//   d, u, x  Integer, Int64 or a Variant that converts to Int64: signed decimal, unsigned decimal,
//            upper-case hexadecimal (Integer as 32 bits); precision = minimum digits.
//   e, f, g, n, m  Extended, Currency or a Variant that converts to a number: scientific
//            ("1.50000000000000E+000", precision = significant digits, default 15), fixed
//            (precision = decimals, default 2), general (the float text, precision = significant
//            digits, default 15), fixed with thousand separators (n and m alike). Values of 1E18
//            and above print in scientific form under f, n and m.
//   s        any string or character kind, or a Variant (its text; empty for Null and Empty);
//            precision = maximum length.
//   p        Pointer, Object, Class, Interface or zero-terminated text: 16 hex digits.
// A missing argument throws EConvertError "No argument for format '<format>'"; an unknown type,
// a kind mismatch, a Variant that does not convert, or a width or precision above 1000000 throws
// EConvertError "Format '<format>' invalid or incompatible with argument". Never reads past args.
std::string Format(std::string_view format, TArgs args);

}  // namespace tamsora
