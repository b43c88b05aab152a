/*
 * Inserts rows into one table without knowing where they come from: the caller's rows function is
 * handed a write function and calls it once per row. That write goes either to the provider's bulk
 * load or to a bound INSERT whose text is built once.
 */
#include "table_rows.h"

#include "sql_text.h"
#include "tamsora/bulk_load.h"
#include "tamsora/interface.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::tool {

namespace {

// "insert into "T" ("a", "b") values (?, ?)", or ($1, $2) in the server's dialect.
std::string InsertStatement(TSQLDialect dialect, const std::string& table,
                            const std::vector<std::string>& columns) {
  const bool numbered = dialect == TSQLDialect::PostgreSQL;
  std::string head = "insert into " + QuotedIdentifier(table) + " (";
  std::string parameters;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      head += ", ";
      parameters += ", ";
    }
    head += QuotedIdentifier(columns[i]);
    if (numbered) {
      parameters += '$';
      // Marks count from 1: two columns give "$1, $2".
      parameters += std::to_string(i + 1);
    } else {
      parameters += '?';
    }
  }
  return head + ") values (" + parameters + ")";
}

}  // namespace

void WriteTableRows(IDataProvider& provider, const std::string& table,
                    const std::vector<std::string>& columns,
                    const std::function<void(const TRowWrite& write)>& rows) {
  const InterfacePtr<IBulkLoad> bulk = InterfacePtr<IDataProvider>(&provider).Query<IBulkLoad>();
  if (!bulk) {
    const std::string insert = InsertStatement(DialectOf(provider), table, columns);
    rows([&](TArgs values) { provider.ExecSQL(insert, values); });
    return;
  }
  bulk->BeginBulkLoad(table, columns);
  // EndBulkLoad is inside the try, so a load that fails as it ends is cancelled too, and the
  // rethrow passes the failure on to the caller.
  try {
    rows([&](TArgs values) { bulk->BulkLoadRow(values); });
    (void)bulk->EndBulkLoad();
  } catch (...) {
    bulk->CancelBulkLoad();
    throw;
  }
}

}  // namespace tamsora::tool
