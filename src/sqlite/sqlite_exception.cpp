/*
 * Builds an SQLite exception from an error code and a message formatted from a pattern and its
 * arguments.
 */
#include "tamsora/sqlite_exception.h"

#include "tamsora/format.h"

namespace tamsora {

ESqliteException::~ESqliteException() = default;

ESqliteException ESqliteException::CreateFmt(std::int32_t errorCode, std::string_view format,
                                             TArgs args) {
  return ESqliteException(errorCode, Format(format, args));
}

}  // namespace tamsora
