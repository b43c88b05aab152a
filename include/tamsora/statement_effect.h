// What a statement changed, and which columns key a table: the two things that writing a
// client dataset's changes back needs of a provider beyond IDataProvider.
//
// A provider that can tell answers QueryInterface(IStatementEffect::IID) on any of its
// interfaces; both of the module's providers do. The methods run under the provider's lock like
// its other statements (any thread may call them, one runs at a time) and raise the provider's
// exception, reported to its Log first, as ExecSQL and OpenSQL do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tamsora/args.h"
#include "tamsora/interface.h"

namespace tamsora {

struct IStatementEffect : IXQInterface {
  static constexpr TGUID IID = iid::IStatementEffect;
  // Runs the first statement of sql with params bound exactly as ExecSQL(sql, params) does (the
  // same errors, log calls and statement reuse) and returns how many rows it inserted, updated
  // or deleted. lastInsertId, when not nil, receives the row id of the last row the statement
  // inserted where the engine has one (SQLite's rowid; 0 where there is none, always 0 for
  // PostgreSQL, whose statements say what they inserted with RETURNING).
  [[nodiscard]] virtual std::int64_t ExecSQLRowsAffected(const std::string& sql, TArgs params,
                                                         std::int64_t* lastInsertId) = 0;  // 7
  // The columns of table's primary key in key order, as the catalog spells them; empty when the
  // table has none. table is a name, not SQL: it reaches the catalog as a bound value or a
  // quoted identifier. Raises when there is no such table.
  [[nodiscard]] virtual std::vector<std::string> PrimaryKeyColumns(
      const std::string& table) = 0;  // 8

 protected:
  ~IStatementEffect() = default;
};

}  // namespace tamsora
