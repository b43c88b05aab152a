// printf-style formatting of argument lists, for exception messages (XQException::CreateFmt)
// and the module's fixed texts. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "tamsora/args.h"

namespace tamsora {

// Formats args into format. Directives: %% and %[index:][-][width][.precision]type with the types
// d (integer), u, x (hex), e, f, g, n, m (floats; m as currency), s (string), p (pointer), and "*"
// for width or precision taken from the list. A directive reads exactly one argument of a
// compatible kind; a missing argument or a kind mismatch throws EConvertError naming the
// directive and never reads past the list.
std::string Format(std::string_view format, TArgs args);

}  // namespace tamsora
