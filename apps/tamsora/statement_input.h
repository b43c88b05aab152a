// The SQL text of a command: the argument as given, or standard input when it is "-". Used by
// one thread.
#pragma once

#include <string>

namespace tamsora::tool {

// argument, or the whole of standard input for "-". Throws TToolError (usage) for an empty
// statement.
[[nodiscard]] std::string StatementText(const std::string& argument);

}  // namespace tamsora::tool
