#include "sql_text.h"

#include "common/sql_identifier.h"
#include "tamsora/exceptions.h"
#include "tool_error.h"

namespace tamsora::tool {

std::string QuotedIdentifier(const std::string& name) {
  try {
    return common::QuotedSqlIdentifier(name);
  } catch (const XQException& error) {
    throw TToolError(kExitUsageError, error.what());
  }
}

}  // namespace tamsora::tool
