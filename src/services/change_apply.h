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
#include <vector>

#include "clientdata/client_data_set.h"
#include "tamsora/data_provider.h"
#include "tamsora/variant.h"

namespace tamsora::services {

// What must still hold in the table for a row's UPDATE or DELETE to apply: its key only, its
// key and the original values of the columns that changed, or its key and every original
// value.
enum class TConflictCheck : std::uint8_t { KeyOnly, KeyAndChanged, AllOriginal };

struct TApplyError {
  clientdata::TNetChange::TKind Kind;
  // The dataset's record number of the row (0 for a deleted row, which is no record any more).
  std::int32_t RecNo;
  // One value per field: before the changes (empty for an insert) and now (empty for a delete).
  std::vector<Variant> Original;
  std::vector<Variant> Current;
  std::string Reason;
};

struct TApplyReport {
  std::int32_t Applied = 0;  // rows written (and accepted unless RolledBack)
  std::vector<TApplyError> Errors;
  bool RolledBack = false;
};

[[nodiscard]] TApplyReport ApplyUpdates(clientdata::TClientDataSet& dataSet,
                                        IDataProvider& provider, const std::string& table,
                                        std::int32_t maxErrors,
                                        TConflictCheck check = TConflictCheck::AllOriginal);

// The reason given for a row whose statement changed no row.
inline constexpr const char* kConflictReason =
    "The row was changed or deleted since it was read (no row matched)";

}  // namespace tamsora::services
