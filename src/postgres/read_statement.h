// Telling a statement that only reads from one that may write, by its text alone, for the one
// decision that needs it: whether a query whose connection was lost may run once more on a new
// connection. The test is conservative: a text that it cannot show to be a plain read counts
// as one that may write. Thread-safe (no state).
#pragma once

#include <string_view>

namespace tamsora::postgres {

// True when sql (UTF-8) is a plain read: after leading blanks, comments and opening
// parentheses its first word is SELECT, VALUES, TABLE, SHOW or WITH, and no word anywhere in
// the text (inside literals and comments too) is one that writes or runs code that writes:
// INSERT, UPDATE, DELETE, MERGE, INTO, COPY, CALL, NEXTVAL or SETVAL (ASCII letter case
// ignored). A function with side effects that the text calls by another name is not seen.
[[nodiscard]] bool IsPlainRead(std::string_view sql);

}  // namespace tamsora::postgres
