// Writing a client dataset's pending changes (its change log) back to a table of a provider, and
// the report of what was written.
//
// The module's client dataset (the class the host registry has for "IDataSet") answers
// QueryInterface(IChangeApply::IID) on any of its interfaces; load a delta or a packet with a
// change log into it (SetXMLData or SetData), then call ApplyUpdates. Used by one thread at a
// time, as the dataset it belongs to; the provider takes its own lock for each statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tamsora/data_provider.h"
#include "tamsora/interface.h"
#include "tamsora/variant.h"

namespace tamsora {

// What must still hold in the table for a row's UPDATE or DELETE to apply: its key only, its
// key and the original values of the columns that changed, or its key and every original value.
enum class TConflictCheck : std::uint8_t { KeyOnly, KeyAndChanged, AllOriginal };

// What a pending change does to its row.
enum class TChangeKind : std::uint8_t { Insert, Update, Delete };

// One row that could not be written.
struct TApplyError {
  TChangeKind Kind;
  // The dataset's record number of the row (0 for a deleted row, which is no record any more).
  std::int32_t RecNo;
  // One value per field: before the changes (empty for an insert) and now (empty for a delete).
  std::vector<Variant> Original;
  std::vector<Variant> Current;
  // The reason: the conflict (no row matched) or the database's error message.
  std::string Reason;
};

struct TApplyReport {
  std::int32_t Applied = 0;  // rows written (and accepted unless RolledBack)
  std::vector<TApplyError> Errors;
  bool RolledBack = false;  // nothing was written, the change log is as it was
};

struct IChangeApply : IXQInterface {
  static constexpr TGUID IID = iid::IChangeApply;
  // Writes every pending change of the dataset to table of provider in one transaction: an
  // INSERT, UPDATE or DELETE per changed row, values as bound parameters, table and column names
  // as quoted identifiers. Rows are found by the fields flagged as key in the packet's field
  // definitions, else by the table's primary key as the provider reports it; a row whose
  // statement changes no row is a conflict (check chooses what else must still match). Each row
  // that fails (a conflict or a database error) is reported. With at most maxErrors failures
  // (any number when negative) the rest commits, the written changes are accepted (values the
  // table gave inserted rows, such as an auto-increment key, read back) and the failed rows stay
  // pending; with more (with 0: at the first) everything rolls back, RolledBack is set and the
  // dataset is left as it was. provider must be open, outside a transaction, and answer
  // IStatementEffect (both of the module's providers do). Raises XQException for a closed
  // dataset, a provider in a transaction or without IStatementEffect, or a table without a key
  // the check needs (or a key column that is no field); errors of the begin or commit propagate
  // after a rollback, with the dataset unchanged.
  [[nodiscard]] virtual TApplyReport ApplyUpdates(IDataProvider& provider, const std::string& table,
                                                  std::int32_t maxErrors,
                                                  TConflictCheck check) = 0;  // 7

 protected:
  ~IChangeApply() = default;
};

}  // namespace tamsora
