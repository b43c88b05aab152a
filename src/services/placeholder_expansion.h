// The expansion of placeholder blocks in SQL templates: every "#{" ... "}" block of a statement is
// replaced by the texts of its "Param[n]" references, each value placed as SQL that can only be a
// value (quoted, escaped or refused by where its block stands; tamsora/data_control.h lists the
// rules). Pure functions over their arguments: thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tamsora/args.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::services {

// How many levels of values inside values are expanded.
inline constexpr int kMaxPlaceholderNesting = 16;
// The growth bound of nested expansion: the expansions of the arguments that hold blocks may
// hold, all together, at most this factor times the bytes of all argument texts, plus
// kNestedGrowthSlack. It is checked before each piece is appended, so the memory of an expansion
// stays within a small multiple of the bound.
inline constexpr std::size_t kNestedGrowthFactor = 16;
inline constexpr std::size_t kNestedGrowthSlack = 4096;

// sql trimmed, with every placeholder block replaced by its value (args: the Param elements),
// each placed by the quoting rules of dialect, the provider's that will run the statement.
// An empty block (or one never closed) ends the expansion: it and the rest stay as they are. A
// value that holds blocks is expanded in turn, on its own (its blocks end within it), and the
// whole result is placed once. Throws XQException, with nothing expanded, for a value that its
// place refuses, a value holding a zero byte, nesting deeper than kMaxPlaceholderNesting (a value
// that reproduces itself included) and a nested expansion beyond the growth bound; a failing
// argument text conversion propagates.
[[nodiscard]] std::string ExpandTemplate(std::string_view sql, TArgs args,
                                         TSQLDialect dialect = TSQLDialect::SQLite);

}  // namespace tamsora::services
