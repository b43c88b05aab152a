// SQL identifiers in double quotes, as both SQLite and PostgreSQL read them: a table or column
// name a user or a packet gives reaches a statement text only through QuotedSqlIdentifier.
// Pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tamsora::runtime {

// name in double quotes, each " inside doubled. Throws XQException for an empty name or one
// holding a NUL byte (which no statement text may hold).
[[nodiscard]] std::string QuotedSqlIdentifier(std::string_view name);

}  // namespace tamsora::runtime
