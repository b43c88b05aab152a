// Rows into one table of a provider, for the import commands. Values are bound, never written
// into SQL text; names reach the statement through QuotedIdentifier only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tamsora/args.h"
#include "tamsora/data_provider.h"

namespace tamsora::tool {

// Writes one row: one argument per column, in the columns' order.
using TRowWrite = std::function<void(TArgs)>;

// Runs rows(write), where each write inserts one row into table's columns: through the
// provider's bulk load (IBulkLoad) when it has one, otherwise one bound INSERT per row (one
// statement text, prepared once, with the provider's parameter marks). Call it inside the
// caller's transaction: an exception from rows or from a write cancels the load and propagates,
// and the transaction's rollback takes back every row.
void WriteTableRows(IDataProvider& provider, const std::string& table,
                    const std::vector<std::string>& columns,
                    const std::function<void(const TRowWrite& write)>& rows);

}  // namespace tamsora::tool
