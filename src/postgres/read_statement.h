// Telling statements apart by their text alone, for the decisions that need it: whether a query
// whose connection was lost may run once more on a new connection (a plain read), and whether a
// statement leaves the session's prepared statements valid. Both tests are conservative: a text
// that they cannot show to be harmless counts as one that is not. Thread-safe (no state).
#pragma once

#include <string_view>

namespace tamsora::postgres {

// True when sql (UTF-8) is a plain read: after leading blanks, comments and opening
// parentheses its first word is SELECT, VALUES, TABLE, SHOW or WITH, and no word anywhere in
// the text (inside literals and comments too) is one that writes or runs code that writes:
// INSERT, UPDATE, DELETE, MERGE, INTO, COPY, CALL, NEXTVAL or SETVAL (ASCII letter case
// ignored). A function with side effects that the text calls by another name is not seen.
[[nodiscard]] bool IsPlainRead(std::string_view sql);

// True when sql (UTF-8) leaves the session's prepared statements as they are: its first word
// (as for IsPlainRead) is SELECT, VALUES, TABLE, SHOW, WITH, INSERT, UPDATE, DELETE, MERGE,
// PREPARE, EXECUTE or a transaction statement (BEGIN, START, COMMIT, END, ROLLBACK, ABORT,
// SAVEPOINT, RELEASE). Anything else (a schema change, SET, DISCARD, DEALLOCATE, ...) may
// change what they return or drop them.
[[nodiscard]] bool KeepsPreparedStatements(std::string_view sql);

}  // namespace tamsora::postgres
