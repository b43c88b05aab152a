// ApplyUpdates: writes the pending changes of a client dataset (its change log) to a table of a
// provider, in one transaction, and accepts what was written.
//
// Statements: one INSERT, UPDATE or DELETE per changed row with every value bound as a
// parameter (? for SQLite, $n for PostgreSQL); table and column names (the fields' names) only
// ever as quoted identifiers. Each shape (kind, columns set, columns compared, NULLs compared)
// has one text, built once per apply, so the provider reuses its prepared statement. An INSERT
// names the columns whose values are not NULL, so that the table's defaults fill the others;
// those (an auto-increment key among them) are read back into the dataset: SQLite by the
// inserted rowid (or the key, when the row gave it), PostgreSQL with RETURNING.
//
// Rows are found by their key: the fields whose definition is InKey, else the table's primary
// key as the provider reports it. A row whose statement changes no row is a conflict: someone
// else changed or deleted it (what counts as changed is chosen by TConflictCheck).
//
// Errors: each row that fails (a conflict, or an error of the database) is reported with its
// values and the reason. While there are at most maxErrors (any number when maxErrors is
// negative) the apply goes on and commits, and the rows that failed stay pending; with more
// (with maxErrors 0: at the first), everything is rolled back and the dataset is left exactly
// as it was. When maxErrors is not 0 every row runs inside a savepoint, so that a failed row
// leaves nothing behind and the transaction goes on (PostgreSQL refuses every statement after
// a failed one otherwise).
//
// The provider must be open and outside a transaction (XQException otherwise) and must answer
// IStatementEffect (both of the module's providers do). Errors of the begin or commit
// propagate after a rollback, with the dataset unchanged. Used by one thread at a time, as the
// dataset.
#pragma once

#include <cstdint>
#include <string>

#include "clientdata/client_data_set.h"
#include "tamsora/change_apply.h"
#include "tamsora/data_provider.h"

namespace tamsora::services {

// The report's types are the contract's (tamsora/change_apply.h), which hosts reach through the
// client dataset's IChangeApply.
using tamsora::TApplyError;
using tamsora::TApplyReport;
using tamsora::TChangeKind;
using tamsora::TConflictCheck;

[[nodiscard]] TApplyReport ApplyUpdates(clientdata::TClientDataSet& dataSet,
                                        IDataProvider& provider, const std::string& table,
                                        std::int32_t maxErrors,
                                        TConflictCheck check = TConflictCheck::AllOriginal);

// The reason given for a row whose statement changed no row.
inline constexpr const char* kConflictReason =
    "The row was changed or deleted since it was read (no row matched)";

}  // namespace tamsora::services
