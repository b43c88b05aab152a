/*
 * Turns the net changes of a dataset into parameterised statements, runs them row by row in one
 * transaction, and moves the outcome into the dataset after the commit. ApplyUpdates drives the
 * loop, the savepoints and the error count; TApplier holds what the rows share: quoted names, key
 * fields, cached statement texts and reusable argument buffers. For each row the applier collects
 * a shape and the arguments together, then looks up or builds the text for that shape, so both
 * passes must visit the fields in the same order. Values the table filled in for inserted rows
 * wait in the applier until WriteBack.
 */
#include "services/change_apply.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include "clientdata/field.h"
#include "clientdata/field_conversion.h"
#include "runtime/ascii_case.h"
#include "runtime/sql_identifier.h"
#include "tamsora/exceptions.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/statement_effect.h"

namespace tamsora::services {

namespace {

using clientdata::TClientDataSet;
using clientdata::TNetChange;
using clientdata::TRecordStore;
using clientdata::TStorageKind;

// One fixed name serves all rows: each savepoint is released before the next row sets its own, so
// they do not nest.
constexpr const char* kSavepoint = "SAVEPOINT tamsora_apply";
constexpr const char* kReleaseSavepoint = "RELEASE SAVEPOINT tamsora_apply";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT tamsora_apply";

// Fetches the interface that reports changed rows. Conflict detection rests on that count, so a
// provider without it is refused here, before a transaction begins.
InterfacePtr<IStatementEffect> EffectOf(IDataProvider& provider) {
  void* answer = nullptr;
  if (provider.QueryInterface(IStatementEffect::IID, &answer) != S_OK || answer == nullptr) {
    throw XQException("ApplyUpdates: the provider cannot tell the rows a statement changed");
  }
  // By COM convention a successful QueryInterface has already counted a reference for its caller,
  // so the pointer is adopted instead of being counted again.
  return InterfacePtr<IStatementEffect>::Adopt(static_cast<IStatementEffect*>(answer));
}

// Delete leaves the switch and shares the final return, which gives the function a result on every
// path.
TChangeKind ChangeKindOf(TNetChange::TKind kind) {
  switch (kind) {
    case TNetChange::TKind::Insert:
      return TChangeKind::Insert;
    case TNetChange::TKind::Update:
      return TChangeKind::Update;
    case TNetChange::TKind::Delete:
      break;
  }
  return TChangeKind::Delete;
}

// Whether field holds the same value in two records of stores with the same definitions.
bool SameValue(const TRecordStore& a, const std::uint8_t* ra, const TRecordStore& b,
               const std::uint8_t* rb, std::size_t field) {
  // Two NULLs are the same value and a NULL differs from anything else; the getters below are
  // reached only when both sides hold a value.
  const bool nullA = a.IsNull(ra, field);
  if (nullA || b.IsNull(rb, field)) return nullA && b.IsNull(rb, field);
  switch (a.Kind(field)) {
    case TStorageKind::Int16:
    case TStorageKind::UInt16:
    case TStorageKind::Int32:
    case TStorageKind::Int64:
    case TStorageKind::Boolean:
      return a.GetInteger(ra, field) == b.GetInteger(rb, field);
    case TStorageKind::Double:
      // Plain equality: 0.0 and -0.0 count as unchanged, while a NaN differs even from itself and
      // so counts as changed.
      return a.GetDouble(ra, field) == b.GetDouble(rb, field);
    default:
      // Text and the remaining kinds are compared byte for byte, so a change of letter case alone
      // is a change.
      return a.GetBytes(ra, field) == b.GetBytes(rb, field);
  }
}

// Gives one Variant per field in field order, nested fields included, for the error report. A null
// record gives an empty list.
std::vector<Variant> ValuesOf(const TRecordStore& store, const std::uint8_t* record) {
  std::vector<Variant> values;
  if (record == nullptr) return values;
  for (std::size_t f = 0; f < store.FieldCount(); ++f) {
    values.push_back(clientdata::StoredToVariant(store, record, f));
  }
  return values;
}

// A value read back from the table for a field of an inserted live record.
struct TReadBack {
  // Position of the record in the dataset, taken from the change, so WriteBack can find the row
  // again after the commit.
  std::size_t LiveIndex;
  std::size_t Field;
  Variant Value;
};

// Writes single rows for one ApplyUpdates call. The buffers are overwritten by each statement, so
// a reference returned by Changed, Compared or Text's caller-side shape must not be kept for the
// next row. Transactions and savepoints belong to the caller; this class neither begins nor ends
// them.
class TApplier {
 public:
  TApplier(TClientDataSet& dataSet, IDataProvider& provider, const std::string& table,
           TConflictCheck check)
      : DataSet_(dataSet),
        Provider_(provider),
        Effect_(EffectOf(provider)),
        PostgreSQL_(DialectOf(provider) == TSQLDialect::PostgreSQL),
        Table_(runtime::QuotedSqlIdentifier(table)),
        Check_(check) {
    const TRecordStore& store = dataSet.Store();
    // An UPDATE can bind each column twice, once in SET and once in WHERE. With 3 fields that is
    // at most 6 arguments, and 7 slots are made. The vectors must not grow later, because bound
    // arguments refer to their elements.
    Strings_.resize(2 * store.FieldCount() + 1);
    Variants_.resize(2 * store.FieldCount() + 1);
    for (std::size_t f = 0; f < store.FieldCount(); ++f) {
      // Names are quoted for nested fields too, so that Quoted_ can be indexed by field number;
      // Columns_ is what keeps nested fields out of the statements.
      Quoted_.push_back(runtime::QuotedSqlIdentifier(store.Defs()[f].Name));
      if (store.Kind(f) != TStorageKind::Nested) Columns_.push_back(f);
    }
    const std::vector<clientdata::TFieldDef>& defs = dataSet.FieldDefs();
    for (const std::size_t f : Columns_) {
      // The bounds test covers a store with more fields than there are field definitions; such
      // extra fields cannot be marked as key.
      if (f < defs.size() && defs[f].InKey) Key_.push_back(f);
    }
    if (Key_.empty()) {
      // The provider is asked with the plain table name, not the quoted one, and only when no
      // column field is marked as key.
      for (const std::string& column : Effect_->PrimaryKeyColumns(table)) {
        // Names are matched without regard to ASCII case, so a key column ID finds a field named
        // Id.
        const auto field = std::find_if(Columns_.begin(), Columns_.end(), [&](std::size_t f) {
          return runtime::SameTextAscii(store.Defs()[f].Name, column);
        });
        // A partial key could match several rows, so one key column without a field stops the
        // whole apply, whichever check was chosen.
        if (field == Columns_.end()) {
          throw XQException("ApplyUpdates: the key column \"" + column + "\" of " + Table_ +
                            " is no field of the dataset");
        }
        Key_.push_back(*field);
      }
    }
    // AllOriginal can do without a key because it compares every column. The other checks would be
    // left with no key to find the row by.
    if (Key_.empty() && check != TConflictCheck::AllOriginal) {
      throw XQException("ApplyUpdates: " + Table_ +
                        " has no primary key and no field is marked as key");
    }
  }

  // Writes one row; the reason when it failed.
  std::optional<std::string> Apply(const TNetChange& change) {
    // Database errors become the row's failure reason, which lets the caller decide whether to go
    // on. Something thrown that is not a std::exception passes through and ends the whole apply.
    try {
      switch (change.Kind) {
        case TNetChange::TKind::Insert:
          // An insert has no row count to judge: it succeeded unless it threw.
          Insert(change);
          return std::nullopt;
        case TNetChange::TKind::Update:
          return Update(change);
        case TNetChange::TKind::Delete:
          return Delete(change);
      }
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  }

  // The values read back for inserted rows, once the transaction committed.
  void WriteBack() {
    for (const TReadBack& value : ReadBack_) {
      DataSet_.StoreDatabaseValue(value.LiveIndex, value.Field, value.Value);
    }
  }
  // Drops the values gathered since ReadBackCount returned count. If 4 were held before a row and
  // it added 1 before failing, shrinking to 4 removes just that one, so a rolled-back insert
  // leaves no value to write.
  void ForgetReadBack(std::size_t count) { ReadBack_.resize(count); }
  std::size_t ReadBackCount() const { return ReadBack_.size(); }

 private:
  // Shapes name fields by two bytes each (kMaxFieldCount is below 65536).
  static void AddField(std::string& shape, std::size_t field) {
    // Low byte first: field 258 becomes the bytes 2 and 1. The fixed width keeps neighbouring
    // field numbers from running together, as decimal 1 and 12 would with 11 and 2.
    shape += static_cast<char>(field & 0xFFU);
    shape += static_cast<char>(field >> 8U);
  }

  // Counts number up and gives the next placeholder. Calls must come in the order in which Bind
  // added the arguments, since $3 means the third one; for the ? form the position alone decides.
  std::string Parameter(int& number) const {
    ++number;
    if (!PostgreSQL_) return "?";
    std::string mark = "$";  // appended: GCC 12 warns falsely on "$" + text
    mark += std::to_string(number);
    return mark;
  }

  // Adds the value of field in record as the next argument: numbers by value, text in a
  // string of this applier, everything else as the Variant the field gives.
  void Bind(const TRecordStore& store, const std::uint8_t* record, std::size_t field) {
    // Each call adds exactly one argument, so its position is a slot no other argument of this
    // statement uses.
    const std::size_t slot = Arguments_.size();
    if (store.IsNull(record, field)) {
      // A NULL still takes an argument. Setting a column to NULL therefore has the same text as
      // setting it to a value.
      Variants_[slot] = Variant::Null();
      Arguments_.emplace_back(Variants_[slot]);
      return;
    }
    switch (store.Kind(field)) {
      case TStorageKind::Int16:
      case TStorageKind::UInt16:
      case TStorageKind::Int32:
      case TStorageKind::Int64:
        Arguments_.emplace_back(store.GetInteger(record, field));
        return;
      case TStorageKind::Boolean:
        Arguments_.emplace_back(store.GetInteger(record, field) != 0);
        return;
      case TStorageKind::Text:
        // The bytes are copied into the slot's string, whose capacity is reused from row to row.
        Strings_[slot].assign(store.GetBytes(record, field));
        Arguments_.emplace_back(Strings_[slot]);
        return;
      case TStorageKind::Double:
        // Date and time types are stored as doubles too; they go on to the Variant below so that
        // they are not bound as bare numbers.
        if (!clientdata::IsDateTimeType(store.Defs()[field].DataType)) {
          Arguments_.emplace_back(store.GetDouble(record, field));
          return;
        }
        break;
      default:
        break;
    }
    Variants_[slot] = clientdata::StoredToVariant(store, record, field);
    Arguments_.emplace_back(Variants_[slot]);
  }

  // The text of shape, built by build the first time the shape is met.
  // Rows of one kind mostly share their shape: the last one of each kind is looked at first.
  template <class TBuild>
  const std::string& Text(const std::string& shape, TBuild&& build) {
    // The first character is the statement kind. I, D, U and R have the codes 73, 68, 85 and 82,
    // which modulo 8 give the slots 1, 4, 5 and 2, so the kinds do not push each other out.
    TLastText& last = Last_[static_cast<unsigned char>(shape.front()) % Last_.size()];
    if (last.Text != nullptr && last.Shape == shape) return *last.Text;
    auto at = Texts_.find(shape);
    // The build runs only on a miss, so its text may depend only on what the shape records;
    // anything else that varies between rows would be wrong for the next row that hits the entry.
    if (at == Texts_.end()) at = Texts_.emplace(shape, build()).first;
    last.Shape = shape;
    last.Text = &at->second;
    return at->second;
  }

  // Adds the comparison of fields with their values in original to shape and binds the values
  // that are not NULL.
  void BindWhere(const std::vector<std::size_t>& fields, const TRecordStore& store,
                 const std::uint8_t* original, std::string& shape) {
    // Whether an original value is NULL belongs to the shape, because it changes the text: IS NULL
    // takes no argument, a value takes one. WhereText must make the same choice over the same
    // fields.
    for (const std::size_t f : fields) {
      const bool isNull = store.IsNull(original, f);
      shape += isNull ? 'N' : 'V';
      AddField(shape, f);
      if (!isNull) Bind(store, original, f);
    }
  }

  // " WHERE a = ? AND b IS NULL": the text of BindWhere's comparisons.
  std::string WhereText(const std::vector<std::size_t>& fields, const TRecordStore& store,
                        const std::uint8_t* original, int& number) const {
    // The caller's number runs on: after two SET parameters the first comparison with a value gets
    // $3, and a comparison with NULL leaves the count alone.
    std::string where;
    for (const std::size_t f : fields) {
      where += where.empty() ? " WHERE " : " AND ";
      where += Quoted_[f] + (store.IsNull(original, f) ? " IS NULL" : " = " + Parameter(number));
    }
    return where;
  }

  // The fields compared for an UPDATE or DELETE: changed are those whose value changed.
  const std::vector<std::size_t>& Compared(const std::vector<std::size_t>& changed) {
    // Gives a reference to Columns_ or to the Compared_ buffer, which the next call overwrites.
    // The argument itself is not returned, so passing a temporary list is fine.
    if (Check_ == TConflictCheck::AllOriginal) return Columns_;
    Compared_ = Key_;
    if (Check_ == TConflictCheck::KeyAndChanged) {
      for (const std::size_t f : changed) {
        // A key field that was changed is already in the list and must not be compared twice. With
        // key {0} and changed {0, 2} the result is {0, 2}.
        if (std::find(Compared_.begin(), Compared_.end(), f) == Compared_.end()) {
          Compared_.push_back(f);
        }
      }
    }
    return Compared_;
  }

  // Fills the shared Changed_ buffer and returns it, so the list holds until the next call. It
  // reads both the current and the original record.
  const std::vector<std::size_t>& Changed(const TNetChange& change) {
    Changed_.clear();
    for (const std::size_t f : Columns_) {
      if (!SameValue(*change.CurrentStore, change.Current, *change.OriginalStore, change.Original,
                     f)) {
        Changed_.push_back(f);
      }
    }
    return Changed_;
  }

  // Starts a statement of kind: no values yet.
  void Begin(char kind) {
    // Clearing keeps the capacity. Strings_ and Variants_ are left alone, since Bind overwrites a
    // slot before referring to it.
    Arguments_.clear();
    Shape_.clear();
    Shape_ += kind;
  }

  // Uses the arguments gathered since Begin; their order must match the placeholders in sql.
  std::int64_t Run(const std::string& sql, std::int64_t* lastInsertId = nullptr) {
    return Effect_->ExecSQLRowsAffected(sql, Arguments_, lastInsertId);
  }

  // Exactly one row is success. A count above one can occur under AllOriginal in a table without a
  // key: deleting one of two identical rows matches both, and the row is reported as failed so
  // that the caller can undo it.
  static std::optional<std::string> Matched(std::int64_t rows) {
    if (rows == 1) return std::nullopt;
    if (rows == 0) return std::string(kConflictReason);
    return "The row's key matched " + std::to_string(rows) + " rows";
  }

  std::optional<std::string> Update(const TNetChange& change) {
    const std::vector<std::size_t>& changed = Changed(change);
    // With no column to set there would be no valid UPDATE; the row counts as applied without a
    // statement.
    if (changed.empty()) return std::nullopt;  // edited back to what it was
    Begin('U');
    // New values come from the current record and are bound before the original ones, as SET
    // stands before WHERE in the text.
    for (const std::size_t f : changed) {
      AddField(Shape_, f);
      Bind(*change.CurrentStore, change.Current, f);
    }
    // Marks where the set columns end and the compared ones begin.
    Shape_ += '|';
    const std::vector<std::size_t>& compared = Compared(changed);
    BindWhere(compared, *change.OriginalStore, change.Original, Shape_);
    const std::string& sql = Text(Shape_, [&] {
      int number = 0;
      std::string set;
      for (const std::size_t f : changed) {
        // For columns a and b with key id, PostgreSQL gets SET a = $1, b = $2 WHERE id = $3,
        // quoting aside.
        set += (set.empty() ? "" : ", ") + Quoted_[f] + " = " + Parameter(number);
      }
      return "UPDATE " + Table_ + " SET " + set +
             WhereText(compared, *change.OriginalStore, change.Original, number);
    });
    return Matched(Run(sql));
  }

  std::optional<std::string> Delete(const TNetChange& change) {
    // Only KeyAndChanged compares the changed fields: the other checks need not look for them.
    const std::vector<std::size_t>& compared =
        Check_ == TConflictCheck::KeyAndChanged ? Compared(Changed(change)) : Compared({});
    Begin('D');
    // The shape holds just the comparisons, so deletes share a text when the same compared fields
    // are NULL in their originals.
    BindWhere(compared, *change.OriginalStore, change.Original, Shape_);
    const std::string& sql = Text(Shape_, [&] {
      int number = 0;
      return "DELETE FROM " + Table_ +
             WhereText(compared, *change.OriginalStore, change.Original, number);
    });
    return Matched(Run(sql));
  }

  void Insert(const TNetChange& change) {
    const TRecordStore& store = *change.CurrentStore;
    Begin('I');
    Omitted_.clear();
    for (const std::size_t f : Columns_) {
      // A NULL column is left out of the statement and noted, in column order, for reading back.
      if (store.IsNull(change.Current, f)) {
        Omitted_.push_back(f);
        continue;
      }
      AddField(Shape_, f);
      Bind(store, change.Current, f);
    }
    const std::vector<std::size_t>& omitted = Omitted_;
    // Lists the names in the order of omitted; the result columns are later matched to fields by
    // that position alone.
    const auto returning = [&] {
      std::string columns;
      for (const std::size_t f : omitted) columns += (columns.empty() ? "" : ", ") + Quoted_[f];
      return columns;
    };
    const std::string& sql = Text(Shape_, [&] {
      int number = 0;
      std::string columns;
      std::string parameters;
      for (const std::size_t f : Columns_) {
        if (store.IsNull(change.Current, f)) continue;
        columns += (columns.empty() ? "" : ", ") + Quoted_[f];
        parameters += (parameters.empty() ? "" : ", ") + Parameter(number);
      }
      // When all columns are NULL there is no list to write, and an empty pair of parentheses
      // would not do, hence DEFAULT VALUES.
      std::string text =
          "INSERT INTO " + Table_ +
          (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + parameters + ")");
      // The cached text may contain this list because the omitted columns are just those missing
      // from the shape. With id NULL and name given, the text ends in RETURNING id.
      if (PostgreSQL_ && !omitted.empty()) text += " RETURNING " + returning();
      return text;
    });
    // The row supplied every column, so there is nothing the table could have filled in and no
    // second read is made.
    if (omitted.empty()) {
      Run(sql);
      return;
    }
    InterfacePtr<IDataSet> row;
    if (PostgreSQL_) {
      // With RETURNING the insert itself yields a row, so it is opened as a query. This path gets
      // no row count.
      row = Provider_.OpenSQL(sql, Arguments_);
    } else {
      std::int64_t rowId = 0;
      // The insert must run before ReadInserted, which clears the shared arguments and shape for
      // its own SELECT.
      Run(sql, &rowId);
      row = ReadInserted(change, returning(), rowId);
    }
    if (!row || row->IsEmpty()) return;
    row->First();
    for (std::size_t i = 0; i < omitted.size(); ++i) {
      Variant value = row->GetField(static_cast<std::int32_t>(i))->GetValue();
      // A column that is still NULL in the table is NULL in the dataset already.
      if (value.IsNull() || value.IsEmpty()) continue;
      // The value is queued, not stored: the row may yet be rolled back, and the dataset must not
      // change before the commit.
      ReadBack_.push_back({change.LiveIndex, omitted[i], std::move(value)});
    }
  }

  // SQLite: the omitted columns of the row just inserted, found by its key when the row gave
  // every key value, else by its rowid (an auto-increment key is the rowid).
  InterfacePtr<IDataSet> ReadInserted(const TNetChange& change, const std::string& columns,
                                      std::int64_t rowId) {
    const TRecordStore& store = *change.CurrentStore;
    // One missing key value is enough to fall back to the rowid, since the table may have chosen
    // that value itself. Without a known key the rowid is used as well.
    const bool keyGiven = !Key_.empty() && std::none_of(Key_.begin(), Key_.end(), [&](auto f) {
      return store.IsNull(change.Current, f);
    });
    Begin('R');
    // The column names go into the shape because they differ with the omitted fields and appear in
    // the SELECT.
    Shape_ += columns;
    if (keyGiven) {
      BindWhere(Key_, store, change.Current, Shape_);
    } else {
      Arguments_.emplace_back(rowId);
    }
    const std::string& sql = Text(Shape_, [&] {
      int number = 0;
      return "SELECT " + columns + " FROM " + Table_ +
             (keyGiven ? WhereText(Key_, store, change.Current, number) : " WHERE rowid = ?");
    });
    return Provider_.OpenSQL(sql, Arguments_);
  }

  TClientDataSet& DataSet_;
  IDataProvider& Provider_;
  InterfacePtr<IStatementEffect> Effect_;
  bool PostgreSQL_;
  std::string Table_;
  TConflictCheck Check_;
  std::vector<std::string> Quoted_;   // per field
  std::vector<std::size_t> Columns_;  // the fields that are columns
  std::vector<std::size_t> Key_;
  std::unordered_map<std::string, std::string> Texts_;  // its nodes stay where they are
  struct TLastText {
    std::string Shape;
    const std::string* Text = nullptr;
  };
  std::array<TLastText, 8> Last_;
  // Per statement, kept for their capacity: its arguments and the values they refer to (by
  // argument position; sized once for the most arguments a statement can have, so that the
  // references stay valid), its shape, and the fields changed, compared and left out.
  std::vector<TVarRec> Arguments_;
  std::vector<std::string> Strings_;
  std::vector<Variant> Variants_;
  std::string Shape_;
  std::vector<std::size_t> Changed_;
  std::vector<std::size_t> Compared_;
  std::vector<std::size_t> Omitted_;
  std::vector<TReadBack> ReadBack_;
};

}  // namespace

TApplyReport ApplyUpdates(TClientDataSet& dataSet, IDataProvider& provider,
                          const std::string& table, std::int32_t maxErrors, TConflictCheck check) {
  if (!dataSet.Active()) throw XQException("Cannot perform this operation on a closed dataset");
  // An edit still open is posted first so that it is in the change log read below.
  if (dataSet.State() != clientdata::TDataSetState::dsBrowse) dataSet.Post();
  if (provider.InTransaction()) {
    throw XQException("ApplyUpdates needs a provider outside a transaction");
  }
  TApplyReport report;
  const clientdata::TChangeLog* log = dataSet.ChangeLog();
  // With nothing pending the call ends before the applier is made, so the key is not looked up and
  // no transaction starts.
  if (log == nullptr || log->Empty()) return report;
  TApplier applier(dataSet, provider, table, check);
  const std::vector<TNetChange> changes = log->NetChanges(dataSet.Store());
  // With maxErrors 0 the first failure undoes the whole transaction, so a savepoint per row would
  // gain nothing.
  const bool savepoints = maxErrors != 0;
  std::vector<bool> failed(changes.size());
  provider.BeginTransaction();
  try {
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const TNetChange& change = changes[i];
      // Remembered before the row runs, so that a failure can drop just this row's values.
      const std::size_t readBack = applier.ReadBackCount();
      if (savepoints) provider.ExecSQL(kSavepoint);
      const std::optional<std::string> failure = applier.Apply(change);
      if (!failure) {
        if (savepoints) provider.ExecSQL(kReleaseSavepoint);
        continue;
      }
      failed[i] = true;
      applier.ForgetReadBack(readBack);
      if (savepoints) {
        // ROLLBACK TO undoes the row but leaves the savepoint itself standing; the RELEASE after
        // it removes it before the next row sets one of the same name.
        provider.ExecSQL(kRollbackToSavepoint);
        provider.ExecSQL(kReleaseSavepoint);
      }
      // Live rows are reported by a position counted from 1, so LiveIndex 4 gives 5, and a delete
      // gives 0. A delete has no new values; a change without an original record has no old ones.
      report.Errors.push_back({ChangeKindOf(change.Kind),
                               change.Kind == TNetChange::TKind::Delete
                                   ? 0
                                   : static_cast<std::int32_t>(change.LiveIndex) + 1,
                               change.Original != nullptr
                                   ? ValuesOf(*change.OriginalStore, change.Original)
                                   : std::vector<Variant>{},
                               change.Kind == TNetChange::TKind::Delete
                                   ? std::vector<Variant>{}
                                   : ValuesOf(*change.CurrentStore, change.Current),
                               *failure});
      // With maxErrors 2 the third error stops the loop. A negative limit does not stop it.
      if (maxErrors >= 0 && static_cast<std::int32_t>(report.Errors.size()) > maxErrors) break;
    }
    if (maxErrors >= 0 && static_cast<std::int32_t>(report.Errors.size()) > maxErrors) {
      // The values read back are still in the applier and vanish with it.
      provider.RollbackTransaction();
      report.RolledBack = true;
      return report;
    }
    provider.CommitTransaction();
  } catch (...) {
    // A failed commit may already have ended the transaction, so the state is asked before rolling
    // back; the first error is then passed on.
    if (provider.InTransaction()) provider.RollbackTransaction();
    throw;
  }
  // Committed: the values the table gave the inserted rows go into them (in place, as the
  // database's own), and the written changes become the dataset's originals.
  applier.WriteBack();
  // Unchanged updates that needed no statement are counted too: 5 changes with 1 error give 4.
  report.Applied = static_cast<std::int32_t>(changes.size() - report.Errors.size());
  if (report.Errors.empty()) {
    dataSet.MergeChangeLog();
  } else {
    std::vector<TNetChange> applied;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (!failed[i]) applied.push_back(changes[i]);
    }
    // Accepts just the rows that did not fail, which leaves the failed ones in the change log for
    // another attempt.
    dataSet.AcceptChanges(applied);
  }
  return report;
}

}  // namespace tamsora::services
