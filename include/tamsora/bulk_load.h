// Loading many rows into one table in one statement, far faster than one INSERT per row.
//
// A provider that can do it answers QueryInterface(IBulkLoad::IID) on any of its interfaces; the
// PostgreSQL provider does (the rows travel as the data of one COPY ... FROM STDIN), the SQLite
// provider does not (there, ExecSQL of one bound INSERT per row inside a transaction is as fast).
// A caller asks, and falls back to INSERTs when the answer is nil.
//
// A load is one statement: all of its rows reach the table or none do. Inside the provider's
// transaction it is part of that transaction (a failed load aborts it, as a failed statement
// does); outside one it commits on its own when EndBulkLoad returns. Between BeginBulkLoad and
// the end of the load (EndBulkLoad, CancelBulkLoad, or a method that raised) the connection
// carries the rows and nothing else: every other statement of the provider raises. Values are
// bound as ExecSQL binds Params (the same kinds, the same refusals), never written into SQL
// text; a NULL value is NULL. Failures raise the provider's exception (EPostgresException with
// the server's SQLSTATE) after reporting it to the provider's Log, and end the load with none of
// its rows in the table; the successful load is logged as its COPY statement. The methods share
// the provider's lock: any thread may call them, but a load belongs to one thread of control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tamsora/args.h"
#include "tamsora/interface.h"

namespace tamsora {

struct IBulkLoad : IXQInterface {
  static constexpr TGUID IID = iid::IBulkLoad;
  // Starts a load into table's columns, in this order; names are plain names (each quoted by
  // the provider as one identifier, so "a.b" is one name, not a schema and a table). Raises
  // when the provider is closed, read-only, or inside a load already, or when the server refuses
  // (no such table or column, no privilege).
  virtual void BeginBulkLoad(const std::string& table,
                             const std::vector<std::string>& columns) = 0;  // 7
  // One row: exactly one value per column of BeginBulkLoad. A value that cannot be bound, or a
  // row of another width, raises and ends the load.
  virtual void BulkLoadRow(TArgs values) = 0;  // 8
  // Ends the load: when it returns, every row is in the table (committed unless inside the
  // provider's transaction). Returns the number of rows. A value the server refuses (a text
  // that is no integer, a constraint) raises here.
  virtual std::int64_t EndBulkLoad() = 0;  // 9
  // Abandons a load in progress (none of its rows stay); nothing when none is. Never throws.
  virtual void CancelBulkLoad() noexcept = 0;  // 10

 protected:
  ~IBulkLoad() = default;
};

}  // namespace tamsora
