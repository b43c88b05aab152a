// The text format of COPY ... FROM STDIN: one row per line, values separated by tabs, NULL as
// \N, and in a value every backslash, tab, line feed and carriage return written as its
// backslash escape, so that any bytes (a value holding "\N", a tab, a newline) arrive as they
// are. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tamsora::postgres {

// Appends value, escaped, to row.
void AppendCopyValue(std::string& row, std::string_view value);
// Appends the NULL marker to row.
void AppendCopyNull(std::string& row);

}  // namespace tamsora::postgres
