/*
 * Turns a name into a quoted SQL identifier, refusing unusable names before any text is built.
 */
#include "sql_text.h"

#include "tool_error.h"

namespace tamsora::tool {

std::string QuotedIdentifier(const std::string& name) {
  if (name.empty()) throw TToolError(kExitUsageError, "a table or column name is empty");
  if (name.find('\0') != std::string::npos) {
    throw TToolError(kExitUsageError, "a table or column name holds a NUL byte");
  }
  std::string quoted = "\"";
  for (const char byte : name) {
    // The extra quote precedes the byte itself: a"b becomes "a""b".
    if (byte == '"') quoted += '"';
    quoted += byte;
  }
  return quoted + "\"";
}

}  // namespace tamsora::tool
