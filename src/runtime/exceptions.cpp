/*
 * Defines the exception classes' constructors, destructors and factory functions. The factories
 * return the exception by value, so raising it is left to the caller's throw.
 */
#include "tamsora/exceptions.h"

#include "tamsora/format.h"
#include "tamsora/postgres_exception.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora {

Exception::Exception(std::string message) : Message_(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return Message_.c_str(); }

EListError::~EListError() = default;
EListError EListError::OutOfBounds(std::int64_t index) {
  return EListError("List index out of bounds (" + std::to_string(index) + ")");
}

EConvertError::~EConvertError() = default;
EVariantError::~EVariantError() = default;
EVariantTypeCastError::~EVariantTypeCastError() = default;

XQException::XQException(std::int32_t errorCode, std::string message)
    : Exception(std::move(message)), ErrorCode_(errorCode) {}
XQException::~XQException() = default;

// The message is formatted before the exception exists: a format that does not fit its arguments
// throws EConvertError from Format instead of returning an XQException.
XQException XQException::CreateFmt(std::int32_t errorCode, std::string_view format, TArgs args) {
  return XQException(errorCode, Format(format, args));
}

ESqliteException::~ESqliteException() = default;

ESqliteException ESqliteException::CreateFmt(std::int32_t errorCode, std::string_view format,
                                             TArgs args) {
  return ESqliteException(errorCode, Format(format, args));
}

// The base class's numeric error code is set to 0; the error is identified by the SQLState_ text,
// and the server's own message is kept apart from the one what() returns.
EPostgresException::EPostgresException(std::string message, std::string sqlState,
                                       std::string serverMessage)
    : XQException(0, std::move(message)),
      SQLState_(std::move(sqlState)),
      ServerMessage_(std::move(serverMessage)) {}
EPostgresException::~EPostgresException() = default;

}  // namespace tamsora
