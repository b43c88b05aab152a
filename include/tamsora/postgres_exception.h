// The exception of the server-database provider: every error it raises (library loading,
// connecting, statements, a lost connection) is an EPostgresException with ErrorCode 0. It
// carries the five-character SQLSTATE: the server's own for a failed statement; 08001 for a
// connection that cannot be made, 08006 for one that broke without the server's reason, 08003
// for a statement on a closed provider; "" for failures of the module itself (a library that
// does not load, an empty statement, a value that cannot be bound, rows from ExecSQL). It also
// carries the server's (or the client library's) message ("" when none). Message() is the
// whole description. No message ever contains the configured password.
// Default visibility, so that a host catches it by type across the library boundary.
// Immutable after construction; thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "tamsora/exceptions.h"
#include "tamsora/export.h"

namespace tamsora {

class TAMSORA_API EPostgresException : public XQException {
 public:
  EPostgresException(std::string message, std::string sqlState, std::string serverMessage);
  ~EPostgresException() override;
  EPostgresException(const EPostgresException&) = default;
  EPostgresException& operator=(const EPostgresException&) = default;

  [[nodiscard]] const std::string& SQLState() const noexcept { return SQLState_; }
  [[nodiscard]] const std::string& ServerMessage() const noexcept { return ServerMessage_; }
  // The SQLSTATE class (its first two characters): "08" connection, "57" operator
  // intervention (a cancelled statement or a terminated session), "28" authorization, ...
  [[nodiscard]] std::string SQLStateClass() const { return SQLState_.substr(0, 2); }

 private:
  std::string SQLState_;
  std::string ServerMessage_;
};

}  // namespace tamsora
