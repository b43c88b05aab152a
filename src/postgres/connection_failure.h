// The reason of a connection attempt that failed, read from the client library's message in its
// verbose form, the only form that carries the server's SQLSTATE. The library reports one line
// per host it tried ("connection to server ... failed: FATAL:  53300: too many connections ...")
// and the server's LOCATION lines; the SQLSTATE is that of the last host whose server answered.
// Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tamsora::postgres {

struct TConnectionFailure {
  // The server's SQLSTATE; "" when no server answered (no socket, refused, timed out).
  std::string SQLState;
  // The message in the library's default form: without the SQLSTATEs and the LOCATION lines.
  std::string Reason;
};

[[nodiscard]] TConnectionFailure ReadConnectionFailure(std::string_view verboseMessage);

}  // namespace tamsora::postgres
