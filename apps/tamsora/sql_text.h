// Names written into SQL text. Values never are: they are bound to parameters. Every table or
// column name the user or a packet gives reaches a statement through QuotedIdentifier only.
// Pure functions.
#pragma once

#include <string>

namespace tamsora::tool {

// name as an SQL identifier: in double quotes, each double quote doubled. Throws TToolError
// (usage) for an empty name or one holding a NUL byte (what names it cannot stand for).
[[nodiscard]] std::string QuotedIdentifier(const std::string& name);

}  // namespace tamsora::tool
