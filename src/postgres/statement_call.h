// One statement as the provider hands it to the library: by its text, or by the name of the
// session's prepared statement made from that text, with its parameters in the server's text
// form. Borrows every pointer; lives for one call.
#pragma once

#include "postgres/pq_library.h"

namespace tamsora::postgres {

struct TStatementCall {
  const char* Text;           // UTF-8, zero-terminated
  const char* PreparedName;   // nil: run by Text
  int Count;                  // parameters
  const Oid* Types;           // Count types (0: the server infers it); used by text only
  const char* const* Values;  // Count values (nil: NULL)

  // Runs the statement and waits for its result (nil when the library has none to give).
  [[nodiscard]] PGresult* Execute(const TPqApi& api, PGconn* conn) const {
    return PreparedName != nullptr
               ? api.execPrepared(conn, PreparedName, Count, Values, nullptr, nullptr, 0)
               : api.execParams(conn, Text, Count, Types, Values, nullptr, nullptr, 0);
  }
  // Queues the statement (pipeline mode); false when the library refused it.
  [[nodiscard]] bool Send(const TPqApi& api, PGconn* conn) const {
    return (PreparedName != nullptr
                ? api.sendQueryPrepared(conn, PreparedName, Count, Values, nullptr, nullptr, 0)
                : api.sendQueryParams(conn, Text, Count, Types, Values, nullptr, nullptr, 0)) == 1;
  }
};

}  // namespace tamsora::postgres
