#include "services/change_apply.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include "clientdata/field.h"
#include "common/sql_identifier.h"
#include "runtime/ascii_case.h"
#include "services/provider_dialect.h"
#include "tamsora/exceptions.h"
#include "tamsora/statement_effect.h"

namespace tamsora::services {

namespace {

using clientdata::TClientDataSet;
using clientdata::TNetChange;
using clientdata::TRecordStore;
using clientdata::TStorageKind;

constexpr const char* kSavepoint = "SAVEPOINT tamsora_apply";
constexpr const char* kReleaseSavepoint = "RELEASE SAVEPOINT tamsora_apply";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT tamsora_apply";

InterfacePtr<IStatementEffect> EffectOf(IDataProvider& provider) {
  void* answer = nullptr;
  if (provider.QueryInterface(IStatementEffect::IID, &answer) != S_OK || answer == nullptr) {
    throw XQException("ApplyUpdates: the provider cannot tell the rows a statement changed");
  }
  return InterfacePtr<IStatementEffect>::Adopt(static_cast<IStatementEffect*>(answer));
}

// Whether field holds the same value in two records of stores with the same definitions.
bool SameValue(const TRecordStore& a, const std::uint8_t* ra, const TRecordStore& b,
               const std::uint8_t* rb, std::size_t field) {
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
      return a.GetDouble(ra, field) == b.GetDouble(rb, field);
    default:
      return a.GetBytes(ra, field) == b.GetBytes(rb, field);
  }
}

std::vector<Variant> ValuesOf(const TRecordStore& store, const std::uint8_t* record) {
  std::vector<Variant> values;
  if (record == nullptr) return values;
  for (std::size_t f = 0; f < store.FieldCount(); ++f) {
    values.push_back(clientdata::ValueOf(store, record, f));
  }
  return values;
}

// A value read back from the table for a field of an inserted live record.
struct TReadBack {
  std::size_t LiveIndex;
  std::size_t Field;
  Variant Value;
};

class TApplier {
 public:
  TApplier(TClientDataSet& dataSet, IDataProvider& provider, const std::string& table,
           TConflictCheck check)
      : DataSet_(dataSet),
        Provider_(provider),
        Effect_(EffectOf(provider)),
        PostgreSQL_(DialectOf(provider) == TSQLDialect::PostgreSQL),
        Table_(common::QuotedSqlIdentifier(table)),
        Check_(check) {
    const TRecordStore& store = dataSet.Store();
    for (std::size_t f = 0; f < store.FieldCount(); ++f) {
      Quoted_.push_back(common::QuotedSqlIdentifier(store.Defs()[f].Name));
      if (store.Kind(f) != TStorageKind::Nested) Columns_.push_back(f);
    }
    const std::vector<clientdata::TFieldDef>& defs = dataSet.FieldDefs();
    for (const std::size_t f : Columns_) {
      if (f < defs.size() && defs[f].InKey) Key_.push_back(f);
    }
    if (Key_.empty()) {
      for (const std::string& column : Effect_->PrimaryKeyColumns(table)) {
        const auto field = std::find_if(Columns_.begin(), Columns_.end(), [&](std::size_t f) {
          return runtime::SameTextAscii(store.Defs()[f].Name, column);
        });
        if (field == Columns_.end()) {
          throw XQException("ApplyUpdates: the key column \"" + column + "\" of " + Table_ +
                            " is no field of the dataset");
        }
        Key_.push_back(*field);
      }
    }
    if (Key_.empty() && check != TConflictCheck::AllOriginal) {
      throw XQException("ApplyUpdates: " + Table_ +
                        " has no primary key and no field is marked as key");
    }
  }

  // Writes one row; the reason when it failed.
  std::optional<std::string> Apply(const TNetChange& change) {
    try {
      switch (change.Kind) {
        case TNetChange::TKind::Insert:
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
    TRecordStore& store = DataSet_.Store();
    for (const TReadBack& value : ReadBack_) {
      clientdata::StoreValue(store, store.Record(value.LiveIndex), value.Field, value.Value);
    }
  }
  void ForgetReadBack(std::size_t count) { ReadBack_.resize(count); }
  std::size_t ReadBackCount() const { return ReadBack_.size(); }

 private:
  std::string Parameter() {
    ++Parameters_;
    return PostgreSQL_ ? "$" + std::to_string(Parameters_) : "?";
  }

  // Starts a statement's values (the parameters are numbered from 1 again).
  void Begin() {
    Values_.clear();
    Parameters_ = 0;
  }

  void Bind(const TRecordStore& store, const std::uint8_t* record, std::size_t field) {
    Values_.push_back(clientdata::ValueOf(store, record, field));
  }

  // The text of a shape, built by build the first time it is met.
  template <class TBuild>
  const std::string& Text(const std::string& shape, TBuild&& build) {
    auto at = Texts_.find(shape);
    if (at == Texts_.end()) at = Texts_.emplace(shape, build()).first;
    return at->second;
  }

  // " WHERE a = ? AND b IS NULL" over fields, with the original values, and its shape.
  std::string Where(const std::vector<std::size_t>& fields, const TRecordStore& store,
                    const std::uint8_t* original, std::string& shape) {
    std::string where;
    for (const std::size_t f : fields) {
      where += where.empty() ? " WHERE " : " AND ";
      if (store.IsNull(original, f)) {
        where += Quoted_[f] + " IS NULL";
        shape += 'N';
      } else {
        where += Quoted_[f] + " = " + Parameter();
        Bind(store, original, f);
        shape += 'V';
      }
      shape += std::to_string(f) + ',';
    }
    return where;
  }

  // The fields compared for an UPDATE or DELETE: changed are those whose value changed.
  std::vector<std::size_t> Compared(const std::vector<std::size_t>& changed) const {
    if (Check_ == TConflictCheck::AllOriginal) return Columns_;
    std::vector<std::size_t> fields = Key_;
    if (Check_ == TConflictCheck::KeyAndChanged) {
      for (const std::size_t f : changed) {
        if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
      }
    }
    return fields;
  }

  std::vector<std::size_t> Changed(const TNetChange& change, const TRecordStore& images) const {
    std::vector<std::size_t> changed;
    for (const std::size_t f : Columns_) {
      if (!SameValue(*change.CurrentStore, change.Current, images, change.Original, f)) {
        changed.push_back(f);
      }
    }
    return changed;
  }

  std::int64_t Run(const std::string& sql, std::int64_t* lastInsertId = nullptr) {
    const std::vector<TVarRec> arguments(Values_.begin(), Values_.end());
    return Effect_->ExecSQLRowsAffected(sql, arguments, lastInsertId);
  }

  static std::optional<std::string> Matched(std::int64_t rows) {
    if (rows == 1) return std::nullopt;
    if (rows == 0) return std::string(kConflictReason);
    return "The row's key matched " + std::to_string(rows) + " rows";
  }

  std::optional<std::string> Update(const TNetChange& change) {
    const TRecordStore& images = *change.OriginalStore;
    const std::vector<std::size_t> changed = Changed(change, images);
    if (changed.empty()) return std::nullopt;  // edited back to what it was
    Begin();
    std::string shape = "U";
    std::string set;
    for (const std::size_t f : changed) {
      set += (set.empty() ? "" : ", ") + Quoted_[f] + " = " + Parameter();
      Bind(*change.CurrentStore, change.Current, f);
      shape += std::to_string(f) + ',';
    }
    shape += '|';
    const std::string where = Where(Compared(changed), images, change.Original, shape);
    const std::string& sql =
        Text(shape, [&] { return "UPDATE " + Table_ + " SET " + set + where; });
    return Matched(Run(sql));
  }

  std::optional<std::string> Delete(const TNetChange& change) {
    const TRecordStore& images = *change.OriginalStore;
    Begin();
    std::string shape = "D";
    const std::string where =
        Where(Compared(Changed(change, images)), images, change.Original, shape);
    const std::string& sql = Text(shape, [&] { return "DELETE FROM " + Table_ + where; });
    return Matched(Run(sql));
  }

  void Insert(const TNetChange& change) {
    const TRecordStore& store = *change.CurrentStore;
    Begin();
    std::string shape = "I";
    std::string columns;
    std::string parameters;
    std::vector<std::size_t> omitted;
    for (const std::size_t f : Columns_) {
      if (store.IsNull(change.Current, f)) {
        omitted.push_back(f);
        continue;
      }
      columns += (columns.empty() ? "" : ", ") + Quoted_[f];
      parameters += (parameters.empty() ? "" : ", ") + Parameter();
      Bind(store, change.Current, f);
      shape += std::to_string(f) + ',';
    }
    std::string returning;
    for (const std::size_t f : omitted) returning += (returning.empty() ? "" : ", ") + Quoted_[f];
    const std::string& sql = Text(shape, [&] {
      std::string text =
          "INSERT INTO " + Table_ +
          (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + parameters + ")");
      if (PostgreSQL_ && !omitted.empty()) text += " RETURNING " + returning;
      return text;
    });
    if (omitted.empty()) {
      Run(sql);
      return;
    }
    InterfacePtr<IDataSet> row;
    if (PostgreSQL_) {
      const std::vector<TVarRec> arguments(Values_.begin(), Values_.end());
      row = Provider_.OpenSQL(sql, arguments);
    } else {
      std::int64_t rowId = 0;
      Run(sql, &rowId);
      row = ReadInserted(change, returning, rowId);
    }
    if (!row || row->IsEmpty()) return;
    row->First();
    for (std::size_t i = 0; i < omitted.size(); ++i) {
      Variant value = row->GetField(static_cast<std::int32_t>(i))->GetValue();
      if (value.IsNull() || value.IsEmpty()) continue;
      ReadBack_.push_back({change.LiveIndex, omitted[i], std::move(value)});
    }
  }

  // SQLite: the omitted columns of the row just inserted, found by its key when the row gave
  // every key value, else by its rowid (an auto-increment key is the rowid).
  InterfacePtr<IDataSet> ReadInserted(const TNetChange& change, const std::string& columns,
                                      std::int64_t rowId) {
    const TRecordStore& store = *change.CurrentStore;
    const bool keyGiven = !Key_.empty() && std::none_of(Key_.begin(), Key_.end(), [&](auto f) {
      return store.IsNull(change.Current, f);
    });
    Begin();
    std::string shape = "R" + columns;
    std::string where;
    if (keyGiven) {
      where = Where(Key_, store, change.Current, shape);
    } else {
      where = " WHERE rowid = ?";
      Values_.emplace_back(rowId);
    }
    const std::string& sql =
        Text(shape, [&] { return "SELECT " + columns + " FROM " + Table_ + where; });
    const std::vector<TVarRec> arguments(Values_.begin(), Values_.end());
    return Provider_.OpenSQL(sql, arguments);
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
  std::unordered_map<std::string, std::string> Texts_;
  std::vector<Variant> Values_;
  int Parameters_ = 0;
  std::vector<TReadBack> ReadBack_;
};

}  // namespace

TApplyReport ApplyUpdates(TClientDataSet& dataSet, IDataProvider& provider,
                          const std::string& table, std::int32_t maxErrors, TConflictCheck check) {
  if (!dataSet.Active()) throw XQException("Cannot perform this operation on a closed dataset");
  if (dataSet.State() != clientdata::TDataSetState::dsBrowse) dataSet.Post();
  if (provider.InTransaction()) {
    throw XQException("ApplyUpdates needs a provider outside a transaction");
  }
  TApplyReport report;
  const clientdata::TChangeLog* log = dataSet.ChangeLog();
  if (log == nullptr || log->Empty()) return report;
  TApplier applier(dataSet, provider, table, check);
  const std::vector<TNetChange> changes = log->NetChanges(dataSet.Store());
  const bool savepoints = maxErrors != 0;
  std::vector<TNetChange> applied;
  provider.BeginTransaction();
  try {
    for (const TNetChange& change : changes) {
      const std::size_t readBack = applier.ReadBackCount();
      if (savepoints) provider.ExecSQL(kSavepoint);
      const std::optional<std::string> failure = applier.Apply(change);
      if (!failure) {
        if (savepoints) provider.ExecSQL(kReleaseSavepoint);
        applied.push_back(change);
        continue;
      }
      applier.ForgetReadBack(readBack);
      if (savepoints) {
        provider.ExecSQL(kRollbackToSavepoint);
        provider.ExecSQL(kReleaseSavepoint);
      }
      report.Errors.push_back({change.Kind,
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
      if (maxErrors >= 0 && static_cast<std::int32_t>(report.Errors.size()) > maxErrors) break;
    }
    if (maxErrors >= 0 && static_cast<std::int32_t>(report.Errors.size()) > maxErrors) {
      provider.RollbackTransaction();
      report.RolledBack = true;
      return report;
    }
    provider.CommitTransaction();
  } catch (...) {
    if (provider.InTransaction()) provider.RollbackTransaction();
    throw;
  }
  // Committed: the values the table gave the inserted rows go into them (in place, as the
  // database's own), and the written changes become the dataset's originals.
  applier.WriteBack();
  report.Applied = static_cast<std::int32_t>(applied.size());
  dataSet.AcceptChanges(std::move(applied));
  return report;
}

}  // namespace tamsora::services
