#include "runtime/sql_identifier.h"

#include "tamsora/exceptions.h"

namespace tamsora::runtime {

std::string QuotedSqlIdentifier(std::string_view name) {
  if (name.empty()) throw XQException("A table or column name is empty");
  if (name.find('\0') != std::string_view::npos) {
    throw XQException("A table or column name holds a NUL byte");
  }
  std::string quoted = "\"";
  for (const char byte : name) {
    if (byte == '"') quoted += '"';
    quoted += byte;
  }
  return quoted + "\"";
}

}  // namespace tamsora::runtime
