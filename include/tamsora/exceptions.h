// The exception classes of the contract. Every failure of the module is one of these; they have
// default visibility so that a host catches them by type across the library boundary.
// Messages are 8-bit text in the module's code page. Thread-safe (immutable after construction).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "tamsora/args.h"
#include "tamsora/export.h"

namespace tamsora {

// The platform's base exception: a message text.
class TAMSORA_API Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  ~Exception() override;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  [[nodiscard]] const std::string& Message() const noexcept { return Message_; }
  [[nodiscard]] const char* what() const noexcept override;

 private:
  std::string Message_;
};

// A bad position in a list: "List index out of bounds (%d)".
class TAMSORA_API EListError : public Exception {
 public:
  using Exception::Exception;
  ~EListError() override;
  // The list-index error for index.
  static EListError OutOfBounds(std::int64_t index);
};

// A text or value that cannot be converted (also raised by Format on a bad directive).
class TAMSORA_API EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

// A variant operation that cannot be carried out.
class TAMSORA_API EVariantError : public Exception {
 public:
  using Exception::Exception;
  ~EVariantError() override;
};

// A variant that cannot be converted to the requested type; the message names both types,
// e.g. "Could not convert variant of type (Null) into type (Integer)".
class TAMSORA_API EVariantTypeCastError : public EVariantError {
 public:
  using EVariantError::EVariantError;
  ~EVariantTypeCastError() override;
};

// The module's exception: a message and an error code (0 for every raise of the module).
class TAMSORA_API XQException : public Exception {
 public:
  XQException(std::int32_t errorCode, std::string message);
  // The platform's one-argument form: ErrorCode 0.
  explicit XQException(std::string message) : XQException(0, std::move(message)) {}
  ~XQException() override;

  [[nodiscard]] std::int32_t ErrorCode() const noexcept { return ErrorCode_; }

  static XQException Create(std::int32_t errorCode, std::string message) {
    return XQException(errorCode, std::move(message));
  }
  // Message := Format(format, args); throws EConvertError when they do not match.
  static XQException CreateFmt(std::int32_t errorCode, std::string_view format, TArgs args);

 private:
  std::int32_t ErrorCode_;
};

}  // namespace tamsora
