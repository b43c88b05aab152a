// The exception of the SQLite provider: every error it raises (library loading, opening,
// statements) is an ESqliteException with ErrorCode 0. Default visibility, so that a host
// catches it by type across the library boundary. Immutable after construction; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tamsora/args.h"
#include "tamsora/exceptions.h"
#include "tamsora/export.h"

namespace tamsora {

class TAMSORA_API ESqliteException : public XQException {
 public:
  using XQException::XQException;
  ~ESqliteException() override;
  ESqliteException(const ESqliteException&) = default;
  ESqliteException& operator=(const ESqliteException&) = default;

  static ESqliteException Create(std::int32_t errorCode, std::string message) {
    return ESqliteException(errorCode, std::move(message));
  }
  // Message := Format(format, args); throws EConvertError when they do not match.
  static ESqliteException CreateFmt(std::int32_t errorCode, std::string_view format, TArgs args);
};

}  // namespace tamsora
