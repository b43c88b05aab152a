/*
 * Quotes a name for SQL through the runtime and turns the runtime's refusal into a usage error.
 */
#include "sql_text.h"

#include "runtime/sql_identifier.h"
#include "tamsora/exceptions.h"
#include "tool_error.h"

namespace tamsora::tool {

std::string QuotedIdentifier(const std::string& name) {
  try {
    return runtime::QuotedSqlIdentifier(name);
  } catch (const XQException& error) {
    throw TToolError(kExitUsageError, error.what());
  }
}

}  // namespace tamsora::tool
