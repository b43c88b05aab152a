// Values and names written into SQL text. The provider binds no parameters (its statement text is
// complete when it arrives), so the tool writes every value as an SQL literal and every name as a
// quoted identifier, through these two functions only: no outside text reaches a statement any
// other way. Pure functions.
#pragma once

#include <string>

#include "tamsora/data_set.h"

namespace tamsora::tool {

// name as an SQL identifier: in double quotes, each double quote doubled. Throws TToolError
// (usage) for an empty name or one holding a NUL byte (what names it cannot stand for).
[[nodiscard]] std::string QuotedIdentifier(const std::string& name);

// The current value of field as an SQL literal: NULL; integers and Booleans in decimal; floats
// in the shortest form that reads back as the same double (always with a point or an exponent,
// so that it stays a float; infinities as 9e999 and -9e999, NaN as NULL); binary values as
// X'hex'; everything else as text in single quotes, each single quote doubled, or, for text that
// holds a NUL byte, as CAST(X'hex' AS TEXT) so that no byte is lost.
[[nodiscard]] std::string SqlLiteral(IField& field);

}  // namespace tamsora::tool
