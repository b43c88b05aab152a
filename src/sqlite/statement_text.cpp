/*
 * Rejects statement text with an embedded zero byte, quoting the text through the same function
 * that other messages can use.
 */
#include "sqlite/statement_text.h"

#include "runtime/message_text.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

std::string SQLForMessage(std::string_view text) { return runtime::TextForMessage(text); }

void RefuseZeroByteInSQL(std::string_view sql) {
  // The search covers the view's full length; a zero byte at index 6 is reported as position 7.
  const std::size_t zero = sql.find('\0');
  if (zero == std::string_view::npos) return;
  throw ESqliteException::Create(0,
                                 "Error executing SQL.\rThe statement text contains a zero "
                                 "byte at position " +
                                     std::to_string(zero + 1) + ".\r\"" + SQLForMessage(sql) +
                                     "\"");
}

}  // namespace tamsora::sqlite
