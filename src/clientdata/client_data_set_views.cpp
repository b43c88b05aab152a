// The client dataset's views over its live records (index order, filter, range), the searches
// and aggregates over them, the change hook, string widths, auto-increment numbering and nested
// datasets: the part of TClientDataSet declared in the view block of client_data_set.h.
#include <algorithm>

#include "clientdata/client_data_set.h"
#include "clientdata/field_conversion.h"
#include "clientdata/row_codec.h"
#include "clientdata/value_codec.h"
#include "runtime/ascii_case.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

// View_.Order() lists store positions in shown order, so with an order of {4, 0, 2} record number
// 2 is store record 0; without a view the number minus one is the store position itself. Nothing
// is checked here, and a recNo of 0 would wrap to a huge index, which is why CurrentStoreIndex and
// RecordWritten test RecNo_ first.
std::size_t TClientDataSet::StoreIndexAt(std::int32_t recNo) const {
  const auto position = static_cast<std::size_t>(recNo - 1);
  return View_.Active() ? View_.Order()[position] : position;
}

std::optional<std::size_t> TClientDataSet::CurrentStoreIndex() const {
  if (!Active() || RecNo_ < 1) return std::nullopt;
  return StoreIndexAt(RecNo_);
}

// The view is updated before anything else, because the Shows test below and observers that read
// the dataset need the order as it is after the change.
void TClientDataSet::NotifyRecordChange(TRecordChange change, std::size_t storeIndex) {
  View_.Update(change, storeIndex, *Store_);
  for (TAggregate& aggregate : Aggregates_) {
    // An appended record only adds a value, so it can be folded into the running result, provided
    // the view shows it. After any other change the previous value may already be overwritten
    // (RecordWritten reports after the write), so it cannot be taken back out and the aggregate is
    // marked stale instead.
    if (change == TRecordChange::Appended) {
      if (!View_.Active() || View_.Shows(*Store_, storeIndex)) aggregate.Fold(*Store_, storeIndex);
    } else {
      aggregate.MarkStale();
    }
  }
  // The loop runs over Observers_ itself, so RecordChanged must not add or remove observers.
  for (IRecordObserver* observer : Observers_) observer->RecordChanged(change, storeIndex);
}

// storeIndex is a store position and fallback a record number; the two differ as soon as a view is
// active. When the record keeps its number, Bof and Eof stay as they were, so callers that need
// them cleared do it themselves.
void TClientDataSet::FollowRecord(std::optional<std::size_t> storeIndex, std::int32_t fallback) {
  std::optional<std::size_t> position = storeIndex;
  if (storeIndex && View_.Active()) position = View_.PositionOf(*storeIndex);
  if (position) {
    const auto recNo = static_cast<std::int32_t>(*position + 1);
    if (recNo != RecNo_) {
      RecNo_ = recNo;
      Bof_ = Eof_ = false;
    }
    return;
  }
  // The record is no longer shown: its neighbour takes the cursor.
  const std::int32_t count = RecordCount();
  // The lower bound drops to 0 for an empty view because std::clamp requires low <= high. If
  // record 5 of 5 leaves the view, fallback 5 is cut to 4; if the last shown record leaves, RecNo_
  // becomes 0 and both flags are set.
  RecNo_ = std::clamp(fallback, count == 0 ? 0 : 1, count);
  Bof_ = count == 0 || RecNo_ == 1;
  Eof_ = count == 0;
}

void TClientDataSet::RecordWritten() {
  if (State_ != TDataSetState::dsBrowse || RecNo_ < 1) return;
  // The store position is taken before the notification, since the write may have changed an index
  // field and moved the record. If record number 2 now sorts to place 5, FollowRecord sets RecNo_
  // to 5; if the filter now hides it, the record that took its number gets the cursor.
  const std::size_t record = StoreIndexAt(RecNo_);
  NotifyRecordChange(TRecordChange::Changed, record);
  FollowRecord(record, RecNo_);
}

void TClientDataSet::AddRecordObserver(IRecordObserver& observer) {
  Observers_.push_back(&observer);
}

void TClientDataSet::RemoveRecordObserver(IRecordObserver& observer) {
  std::erase(Observers_, &observer);
}

void TClientDataSet::ResetViews() {
  // The view is reset before ParsedFilter_ is freed, as it was handed a raw pointer to that
  // expression. Filtered_ is left alone, so a filter set after the next load applies at once if it
  // was on.
  View_.Reset();
  IndexFieldNames_.clear();
  FilterText_.clear();
  ParsedFilter_.reset();
  Aggregates_.clear();
  AutoIncNext_.clear();
}

// keep must be read before the view is altered, because RecNo_ only has meaning in the old order,
// while the store position survives reordering and filtering.
void TClientDataSet::ViewChanged(std::optional<std::size_t> keep) {
  for (TAggregate& aggregate : Aggregates_) aggregate.MarkStale();
  if (keep && (!View_.Active() || View_.PositionOf(*keep))) {
    FollowRecord(keep, 1);
    // FollowRecord leaves the flags untouched when the record number happens to stay the same, so
    // they are cleared here for both cases.
    Bof_ = Eof_ = false;
  } else {
    First();
  }
}

void TClientDataSet::SetIndexFieldNames(std::string_view names) {
  CheckBrowse();
  std::optional<TRecordIndex> index;
  // Parsing comes before any member is touched, so an exception leaves the old index and its name
  // in place.
  if (!names.empty()) index.emplace(ParseFieldList(Store_->Defs(), names, true));
  const std::optional<std::size_t> keep = CurrentStoreIndex();
  View_.SetIndex(std::move(index), *Store_);
  IndexFieldNames_ = std::string(names);
  ViewChanged(keep);
}

void TClientDataSet::SetFilter(std::string_view text) {
  CheckBrowse();
  std::unique_ptr<TFilterExpression> parsed;
  if (!text.empty()) {
    parsed = std::make_unique<TFilterExpression>(Store_->Defs(), text, FilterCaseInsensitive_);
  }
  const std::optional<std::size_t> keep = CurrentStoreIndex();
  FilterText_ = std::string(text);
  ParsedFilter_ = std::move(parsed);
  // Ownership stays with ParsedFilter_, and the previous expression was destroyed by the
  // assignment above. The view has to get the new pointer before anything evaluates the filter
  // again.
  View_.SetFilter(Filtered_ ? ParsedFilter_.get() : nullptr, *Store_);
  ViewChanged(keep);
}

void TClientDataSet::SetFiltered(bool value) {
  Filtered_ = value;
  // On a closed dataset only the flag is stored; SetFilter reads it later.
  if (!Active()) return;
  CheckBrowse();
  const std::optional<std::size_t> keep = CurrentStoreIndex();
  View_.SetFilter(Filtered_ ? ParsedFilter_.get() : nullptr, *Store_);
  ViewChanged(keep);
}

void TClientDataSet::SetRange(std::span<const Variant> start, std::span<const Variant> end) {
  CheckBrowse();
  const TRecordIndex* index = View_.Index();
  if (index == nullptr) throw XQException("A range needs an index (IndexFieldNames)");
  if (start.size() > index->Fields().size() || end.size() > index->Fields().size()) {
    throw XQException("A range has more values than the index has fields");
  }
  // Value i is converted to the type of index field i, so a range may give fewer values than the
  // index has fields. Both ends are converted before the view changes, so a value that does not
  // fit leaves the old range standing.
  const auto convert = [&](std::span<const Variant> values) {
    std::vector<TStoredValue> keys;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::size_t field = index->Fields()[i].Field;
      keys.push_back(ToStoredValue(Store_->Defs()[field], Store_->Kind(field), values[i]));
    }
    return keys;
  };
  std::vector<TStoredValue> low = convert(start);
  std::vector<TStoredValue> high = convert(end);
  const std::optional<std::size_t> keep = CurrentStoreIndex();
  View_.SetRange(std::move(low), std::move(high), *Store_);
  ViewChanged(keep);
}

void TClientDataSet::CancelRange() {
  CheckBrowse();
  if (!View_.HasRange()) return;
  const std::optional<std::size_t> keep = CurrentStoreIndex();
  View_.ClearRange(*Store_);
  ViewChanged(keep);
}

// The result is a 0-based place among the shown records, not a store position: Locate adds 1 to
// get a record number, and Lookup passes that number through StoreIndexAt.
std::optional<std::size_t> TClientDataSet::FindRecord(std::string_view keyFields,
                                                      std::span<const Variant> values,
                                                      TLocateOptions options) const {
  CheckActive();
  const std::vector<TIndexField> fields = ParseFieldList(Store_->Defs(), keyFields, false);
  if (fields.size() != values.size()) {
    throw XQException("Locate: " + std::to_string(values.size()) + " values for " +
                      std::to_string(fields.size()) + " fields");
  }
  std::vector<TStoredValue> stored;
  stored.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t field = fields[i].Field;
    stored.push_back(ToStoredValue(Store_->Defs()[field], Store_->Kind(field), values[i]));
  }
  std::vector<TFieldValue> keys;
  keys.reserve(stored.size());
  for (const TStoredValue& value : stored) keys.push_back(ViewOf(value));
  // Only the last key can match partially, and only if it is text: for "name;id" with a numeric
  // id, PartialKey has no effect.
  const bool partialLast = options.PartialKey && IsTextKind(Store_->Kind(fields.back().Field));

  const TRecordIndex* index = View_.Index();
  // The index serves the search only if the key fields are its leading fields in the same order:
  // an index on "name;id" serves "name" and "name;id", but not "id" or "id;name". Case handling
  // matters for text fields alone, because an order built with the other rule would not keep the
  // matches together.
  bool ordered = index != nullptr && fields.size() <= index->Fields().size();
  for (std::size_t i = 0; ordered && i < fields.size(); ++i) {
    const TIndexField& indexed = index->Fields()[i];
    ordered =
        indexed.Field == fields[i].Field && (!IsTextKind(Store_->Kind(indexed.Field)) ||
                                             indexed.CaseInsensitive == options.CaseInsensitive);
  }
  if (ordered) {
    const std::vector<std::uint32_t>& order = View_.Order();
    const std::size_t at = index->LowerBound(*Store_, order, keys, partialLast);
    // The lower bound is only where a match would start. Searching Bert among Adam and Carl lands
    // on Carl, and searching Dora lands past the end, so both the bound and the record are
    // checked.
    if (at < order.size() &&
        index->CompareWithKeys(*Store_, Store_->Record(order[at]), keys, partialLast) == 0) {
      return at;
    }
    return std::nullopt;
  }
  const auto count = static_cast<std::size_t>(RecordCount());
  for (std::size_t position = 0; position < count; ++position) {
    const std::uint8_t* record =
        Store_->Record(StoreIndexAt(static_cast<std::int32_t>(position + 1)));
    bool matches = true;
    for (std::size_t i = 0; matches && i < fields.size(); ++i) {
      const std::size_t field = fields[i].Field;
      const TCompareOptions compare{options.CaseInsensitive, partialLast && i + 1 == fields.size()};
      matches = CompareFieldValues(Store_->Kind(field), ReadFieldValue(*Store_, record, field),
                                   keys[i], compare) == 0;
    }
    if (matches) return position;
  }
  return std::nullopt;
}

bool TClientDataSet::Locate(std::string_view keyFields, std::span<const Variant> values,
                            TLocateOptions options) {
  // Unlike Lookup, this goes through CheckBrowse before searching, so a pending edit is settled
  // even if nothing is found, and the position found fits the order after that post.
  CheckBrowse();
  const std::optional<std::size_t> position = FindRecord(keyFields, values, options);
  if (!position) return false;
  RecNo_ = static_cast<std::int32_t>(*position + 1);
  Bof_ = Eof_ = false;
  return true;
}

Variant TClientDataSet::Lookup(std::string_view keyFields, std::span<const Variant> values,
                               std::string_view resultFields, TLocateOptions options) {
  // CheckActive leaves an open edit open. The search reads the stored records, so values still in
  // the edit buffer are not seen. The result fields are parsed first, so an unknown one throws
  // even when no record would match.
  CheckActive();
  const std::vector<TIndexField> results = ParseFieldList(Store_->Defs(), resultFields, false);
  const std::optional<std::size_t> position = FindRecord(keyFields, values, options);
  if (!position) return Variant::Null();
  const std::uint8_t* record =
      Store_->Record(StoreIndexAt(static_cast<std::int32_t>(*position + 1)));
  if (results.size() == 1) return StoredToVariant(*Store_, record, results.front().Field);
  std::vector<Variant> found;
  found.reserve(results.size());
  for (const TIndexField& field : results) {
    found.push_back(StoredToVariant(*Store_, record, field.Field));
  }
  return Variant::Array(std::move(found));
}

std::size_t TClientDataSet::AddAggregate(TAggregateKind kind, std::string_view fieldName) {
  CheckActive();
  const auto field = static_cast<std::size_t>(FieldByName(fieldName).Index());
  Aggregates_.emplace_back(kind, *Store_, field);
  // The handle is the position in Aggregates_. Entries are not removed singly, only cleared
  // together by ResetViews, so earlier handles stay valid as more are added.
  return Aggregates_.size() - 1;
}

Variant TClientDataSet::AggregateValue(std::size_t handle) {
  CheckActive();
  if (handle >= Aggregates_.size())
    throw EListError::OutOfBounds(static_cast<std::int32_t>(handle));
  // A null order stands for every record in store order.
  return Aggregates_[handle].Value(*Store_, View_.Active() ? &View_.Order() : nullptr);
}

void TClientDataSet::NumberAutoIncrements() {
  std::uint8_t* buffer = Store_->Buffer();
  for (std::size_t field = 0; field < Store_->FieldCount(); ++field) {
    if (Store_->Defs()[field].DataType != TFieldType::ftAutoInc) continue;
    if (AutoIncNext_.size() <= field) AutoIncNext_.resize(Store_->FieldCount());
    std::optional<std::int64_t>& next = AutoIncNext_[field];
    // The store is scanned once per field and the counter kept until ResetViews, so deleting the
    // highest record does not free its number. With 7 as the highest number held and AUTOINCVALUE
    // 12, next becomes 12; an empty store without that attribute starts at 1.
    if (!next) {
      // Past every number held, and past the packet's next value when it names one.
      std::int64_t highest = 0;
      for (std::size_t record = 0; record < Store_->RecordCount(); ++record) {
        if (!Store_->IsNull(Store_->Record(record), field)) {
          highest = std::max(highest, Store_->GetInteger(Store_->Record(record), field));
        }
      }
      next = highest + 1;
      for (const auto& [name, value] : Params_.Attributes) {
        if (name != "AUTOINCVALUE") continue;
        if (const std::optional<std::int64_t> stated = ParsePacketInteger(value)) {
          next = std::max(*next, *stated);
        }
      }
    }
    if (Store_->IsNull(buffer, field)) {
      // The counter is 64 bits wide, so it can step past INT32_MAX after the last number is given
      // out and be caught here instead of wrapping.
      if (*next > INT32_MAX)
        throw XQException("Field '" + Store_->Defs()[field].Name + "' has no numbers left");
      Store_->SetInteger(buffer, field, (*next)++);
    } else {
      // A number already in the buffer is kept and pushes the counter on: 20 makes the next one at
      // least 21.
      next = std::max(*next, Store_->GetInteger(buffer, field) + 1);
    }
  }
}

std::unique_ptr<TClientDataSet> TClientDataSet::NestedDataSet(std::string_view fieldName) const {
  CheckActive();
  const TField& field = FieldByName(fieldName);
  const TFieldDef& def = field.Def();
  if (!IsNestedType(def.DataType)) {
    throw XQException("Field '" + def.Name + "' holds no nested dataset");
  }
  const std::uint8_t* record = ReadRecord();
  if (record == nullptr) throw XQException("No current record");
  // The rows are decoded into a new store, which stays empty for a NULL field. Edits to the
  // returned dataset reach this record only through StoreNestedDataSet.
  TRecordStore store(def.Children);
  const auto index = static_cast<std::size_t>(field.Index());
  if (!Store_->IsNull(record, index)) DecodeRows(Store_->GetBytes(record, index), 0, store, 0);
  auto nested = std::make_unique<TClientDataSet>();
  nested->LoadPacket(TDataPacket{std::move(store), def.ChildParams, Utf8_});
  return nested;
}

void TClientDataSet::StoreNestedDataSet(std::string_view fieldName, const TClientDataSet& detail) {
  CheckActive();
  const TField& field = FieldByName(fieldName);
  const TFieldDef& def = field.Def();
  // The definitions must be equal because NestedDataSet later decodes the rows against
  // def.Children.
  if (!IsNestedType(def.DataType) || !detail.Active() || detail.Store().Defs() != def.Children) {
    throw XQException("Field '" + def.Name + "' cannot take these records");
  }
  const std::string rows = EncodeRows(detail.Store());
  Store_->SetBytes(WriteRecord(), static_cast<std::size_t>(field.Index()), rows);
  // While editing this returns at once and the post reports the change; while browsing it updates
  // view, aggregates and observers, and may move the cursor with the record.
  RecordWritten();
}

}  // namespace tamsora::clientdata
