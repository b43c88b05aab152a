/*
 * Holds a table of records in memory with a cursor, an edit buffer and an optional log of changes.
 * New data comes in through Activate, which builds the store, fields and log first and then swaps
 * them in. An edit goes from Edit or Append into the store's buffer, and Post tells the log before
 * it writes the buffer to the store; Delete also tells the log first. Undo works the other way:
 * the log changes the store and RecordsChanged brings views, observers and cursor into line.
 * RecNo_ counts from 1, with 0 for no current record.
 */
#include "clientdata/client_data_set.h"

#include <algorithm>

#include "clientdata/binary_packet.h"
#include "clientdata/blob_field.h"
#include "clientdata/xml_packet.h"
#include "runtime/ascii_case.h"
#include "runtime/code_page.h"
#include "tamsora/class_builder.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

TAMSORA_REGISTER_CLASS(TClientDataSet, "Tamsora_DataPersistence_ClientDataSet")

namespace {

[[noreturn]] void ClosedError() {
  throw XQException("Cannot perform this operation on a closed dataset");
}

}  // namespace

// The starting value; Activate replaces it with the packet's own setting.
TClientDataSet::TClientDataSet() : Utf8_(runtime::AnsiCodePage() == runtime::kCodePageUtf8) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::AddFieldDef(std::string name, TFieldType type, std::int32_t size,
                                 bool required) {
  TFieldDef def;
  // Must come before the next line, which moves name away.
  def.AttrName = AttrNameFor(name);
  def.Name = std::move(name);
  def.DataType = type;
  def.Size = size;
  def.Required = required;
  if (type == TFieldType::ftAutoInc) def.ReadOnly = true;
  FieldDefs_.push_back(std::move(def));
}

void TClientDataSet::CreateDataSet() {
  if (FieldDefs_.empty()) throw XQException("Cannot create a dataset without field definitions");
  for (std::size_t i = 0; i < FieldDefs_.size(); ++i) {
    const std::string& name = FieldDefs_[i].Name;
    // RowState is refused in any letter case because packets use the name for a record's status.
    if (name.empty() || runtime::SameTextAscii(name, "RowState")) {
      throw XQException("Invalid field name '" + name + "'");
    }
    for (std::size_t j = 0; j < i; ++j) {
      // Names are compared without regard to ASCII case, as FindField does, so two that differ
      // just in case would be the same field.
      if (runtime::SameTextAscii(FieldDefs_[j].Name, name)) {
        throw XQException("Duplicate field name '" + name + "'");
      }
    }
    if (FieldDefs_[i].AttrName.empty()) FieldDefs_[i].AttrName = AttrNameFor(name);
  }
  TDataPacket packet{TRecordStore(FieldDefs_), Params_, Utf8_};
  Activate(std::move(packet));
}

// The definitions and parameters stay, so CreateDataSet can open the dataset again. Observers are
// told while the store still exists, and a pending edit is dropped, not posted.
void TClientDataSet::Close() {
  ResetViews();
  if (Store_) NotifyRecordChange(TRecordChange::Reset, 0);
  ChangeLog_.reset();
  Fields_.clear();
  Store_.reset();
  State_ = TDataSetState::dsInactive;
  RecNo_ = 0;
  Bof_ = Eof_ = true;
}

void TClientDataSet::LoadPacket(TDataPacket packet) { Activate(std::move(packet)); }

void TClientDataSet::Activate(TDataPacket packet) {
  // Nothing below throws except the allocations of the new field objects, made before the swap.
  auto log = std::unique_ptr<TChangeLog>();
  std::size_t logParamAt = 0;
  TAttributeList& attributes = packet.Params.Attributes;
  const auto changeLog = std::find_if(attributes.begin(), attributes.end(),
                                      [](const auto& a) { return a.first == "CHANGE_LOG"; });
  if (changeLog != attributes.end()) {
    log = std::make_unique<TChangeLog>(packet.Store.Defs());
    // A malformed CHANGE_LOG throws here, while the members still hold the old data.
    packet.Store = log->Load(std::move(packet.Store), changeLog->second);
    // The position is kept so that ParamsWithChangeLog can put the attribute back where it was.
    // The text itself goes, since the log replaces it and it would be out of date after the next
    // change.
    logParamAt = static_cast<std::size_t>(changeLog - attributes.begin());
    attributes.erase(changeLog);
  }
  auto store = std::make_unique<TRecordStore>(std::move(packet.Store));
  std::vector<std::unique_ptr<TField>> fields;
  fields.reserve(store->FieldCount());
  for (std::size_t i = 0; i < store->FieldCount(); ++i) {
    fields.push_back(CreateField(*this, i, store->Defs()[i].DataType));
  }
  FieldDefs_ = store->Defs();
  Params_ = std::move(packet.Params);
  Utf8_ = packet.Utf8;
  Store_ = std::move(store);
  Fields_ = std::move(fields);
  // A packet that brings a log turns logging on; one without leaves the setting as it was.
  LogChanges_ = LogChanges_ || log != nullptr;
  ChangeLog_ = std::move(log);
  ChangeLogParamAt_ = logParamAt;
  // Set before First, whose CheckBrowse would otherwise try to post an edit begun on the previous
  // data.
  State_ = TDataSetState::dsBrowse;
  ResetViews();
  NotifyRecordChange(TRecordChange::Reset, 0);
  First();
}

void TClientDataSet::CheckActive() const {
  if (!Active()) ClosedError();
}

// Posts a pending edit before the cursor moves. If Post throws, for instance for an empty required
// field, the move does not take place and the edit stays open.
void TClientDataSet::CheckBrowse() {
  CheckActive();
  if (State_ == TDataSetState::dsEdit || State_ == TDataSetState::dsInsert) Post();
}

TField& TClientDataSet::Field(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= Fields_.size()) {
    throw EListError::OutOfBounds(index);
  }
  return *Fields_[static_cast<std::size_t>(index)];
}

TField* TClientDataSet::FindField(std::string_view name) const {
  for (const std::unique_ptr<TField>& field : Fields_) {
    if (runtime::SameTextAscii(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) throw XQException("Field '" + std::string(name) + "' not found");
  return *field;
}

// With an active view this counts the rows of the view, so record numbers are positions in it and
// not in the store.
std::int32_t TClientDataSet::RecordCount() const {
  if (!Store_) return 0;
  return static_cast<std::int32_t>(View_.Active() ? View_.Order().size() : Store_->RecordCount());
}

void TClientDataSet::SetRecNo(std::int32_t value) {
  CheckBrowse();
  // Checked after CheckBrowse, since posting an appended record can change the count. A number out
  // of range is ignored and the cursor stays.
  if (value < 1 || value > RecordCount()) return;
  RecNo_ = value;
  Bof_ = Eof_ = false;
}

void TClientDataSet::First() {
  CheckBrowse();
  RecNo_ = IsEmpty() ? 0 : 1;
  Bof_ = true;
  Eof_ = IsEmpty();
}

// Eof_ is set by a step past the last record, not by reaching it: on record 3 of 3, Next leaves
// RecNo_ at 3 and sets Eof_. Prior does the same with Bof_ at record 1.
void TClientDataSet::Next() {
  CheckBrowse();
  if (IsEmpty()) return;
  Bof_ = false;
  if (RecNo_ < RecordCount()) {
    ++RecNo_;
  } else {
    Eof_ = true;
  }
}

void TClientDataSet::Prior() {
  CheckBrowse();
  if (IsEmpty()) return;
  Eof_ = false;
  if (RecNo_ > 1) {
    --RecNo_;
  } else {
    Bof_ = true;
  }
}

void TClientDataSet::Last() {
  CheckBrowse();
  RecNo_ = RecordCount();
  Bof_ = IsEmpty();
  Eof_ = true;
}

// Has no source to read again, so all it does is post a pending edit.
void TClientDataSet::Refresh() { CheckBrowse(); }

// The record is made in the buffer and joins the store at Post. RecNo_ does not move, so Cancel
// returns to the record that was current.
void TClientDataSet::Append() {
  CheckBrowse();
  Store_->ClearBuffer();
  State_ = TDataSetState::dsInsert;
}

// Does nothing during an edit or insert, which keeps the values already in the buffer. An empty
// dataset has no record to load, so a new one is started.
void TClientDataSet::Edit() {
  CheckActive();
  if (State_ != TDataSetState::dsBrowse) return;
  if (IsEmpty()) {
    Append();
    return;
  }
  Store_->LoadBuffer(StoreIndexAt(RecNo_));
  State_ = TDataSetState::dsEdit;
}

void TClientDataSet::Post() {
  CheckActive();
  if (State_ == TDataSetState::dsBrowse) return;
  // Before the required check, so that the check sees the buffer with its numbers.
  if (State_ == TDataSetState::dsInsert) NumberAutoIncrements();
  for (const std::unique_ptr<TField>& field : Fields_) {
    if (field->Required() &&
        Store_->IsNull(Store_->Buffer(), static_cast<std::size_t>(field->Index()))) {
      // The state and the buffer are untouched, so the caller can fill in the field and post
      // again.
      throw XQException("Field '" + field->FieldName() + "' must have a value");
    }
  }
  const bool inserting = State_ == TDataSetState::dsInsert;
  // The log must run before the buffer is stored, because BeforeEdit copies the old record from
  // the store. The status it returns goes into the buffer and reaches the store with the values.
  if (TChangeLog* log = Logging(); log != nullptr) {
    TRecordStore::SetStatus(Store_->Buffer(), inserting
                                                  ? log->BeforeAppend(*Store_)
                                                  : log->BeforeEdit(*Store_, StoreIndexAt(RecNo_)));
  }
  std::size_t record = 0;
  if (inserting) {
    Store_->AppendBuffer();
    record = Store_->RecordCount() - 1;
  } else {
    record = StoreIndexAt(RecNo_);
    Store_->StoreBuffer(record);
  }
  State_ = TDataSetState::dsBrowse;
  Bof_ = Eof_ = false;
  NotifyRecordChange(inserting ? TRecordChange::Appended : TRecordChange::Changed, record);
  FollowRecord(record, RecNo_);
}

// Edits live in the buffer until Post, so neither the store nor the log has anything to take back.
void TClientDataSet::Cancel() {
  CheckActive();
  if (State_ == TDataSetState::dsBrowse) return;
  Store_->ClearBuffer();
  State_ = TDataSetState::dsBrowse;
}

void TClientDataSet::Delete() {
  CheckActive();
  // The new record is not in the store yet, so dropping the buffer is the whole deletion.
  if (State_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  if (IsEmpty()) throw XQException("Cannot perform this operation on an empty dataset");
  const std::size_t record = StoreIndexAt(RecNo_);
  if (TChangeLog* log = Logging(); log != nullptr) log->BeforeDelete(*Store_, record);
  // Sent before the removal, while observers can still read the record.
  NotifyRecordChange(TRecordChange::Removing, record);
  Store_->DeleteRecord(record);
  // The cursor keeps its number and so lands on the following record. Deleting record 3 of 3 moves
  // it to 2, and deleting the last one left moves it to 0.
  if (RecNo_ > RecordCount()) RecNo_ = RecordCount();
  Bof_ = RecNo_ <= 1;
  Eof_ = IsEmpty();
}

// The buffer during an edit or insert, otherwise the stored record. Null when closed or without a
// current record, where WriteRecord throws instead.
const std::uint8_t* TClientDataSet::ReadRecord() const {
  if (!Active()) return nullptr;
  if (State_ == TDataSetState::dsEdit || State_ == TDataSetState::dsInsert) {
    return Store_->Buffer();
  }
  if (RecNo_ < 1) return nullptr;
  return Store_->Record(StoreIndexAt(RecNo_));
}

std::uint8_t* TClientDataSet::WriteRecord() {
  if (!Active()) ClosedError();
  if (State_ == TDataSetState::dsEdit || State_ == TDataSetState::dsInsert) {
    return Store_->Buffer();
  }
  if (RecNo_ < 1) throw XQException("No current record");
  return Store_->Record(StoreIndexAt(RecNo_));
}

std::string TClientDataSet::GetXMLData() const {
  CheckActive();
  // With pending changes the rows must come from the log, since the store lacks the before-images
  // and deleted records. Otherwise the store is written as it is, without a CHANGE_LOG added.
  if (ChangeLog_ != nullptr && !ChangeLog_->Empty()) {
    const TPacketRows rows = ChangeLog_->PacketRows(*Store_, false);
    return WriteXmlPacket(rows.Rows, ParamsWithChangeLog(rows.ChangeLog, false), Utf8_);
  }
  return WriteXmlPacket(*Store_, Params_, Utf8_);
}

void TClientDataSet::SetXMLData(std::string_view xml) { Activate(ReadXmlPacket(xml)); }

std::vector<std::uint8_t> TClientDataSet::GetData() const {
  CheckActive();
  if (ChangeLog_ != nullptr && !ChangeLog_->Empty()) {
    const TPacketRows rows = ChangeLog_->PacketRows(*Store_, false);
    return WriteBinaryPacket(rows.Rows, ParamsWithChangeLog(rows.ChangeLog, false));
  }
  return WriteBinaryPacket(*Store_, Params_);
}

void TClientDataSet::SetData(std::span<const std::uint8_t> packet) {
  TDataPacket read = ReadBinaryPacket(packet);
  // Binary data does not change the text setting, which stays as it was for later XML output.
  read.Utf8 = Utf8_;
  Activate(std::move(read));
}

// ---- The change log ----------------------------------------------------------------------

TChangeLog* TClientDataSet::Logging() {
  if (!LogChanges_) return nullptr;
  if (ChangeLog_ == nullptr) ChangeLog_ = std::make_unique<TChangeLog>(Store_->Defs());
  return ChangeLog_.get();
}

void TClientDataSet::RecordsChanged(const TLiveEvent& event) {
  if (event.Kind == TLiveEvent::TKind::Replaced) {
    NotifyRecordChange(TRecordChange::Changed, event.Index);
  } else {
    // A record put back in the middle of the store, or taken out of it after the fact: the
    // view orders the records again, the aggregates recompute, the observers start over.
    View_.Refresh(*Store_);
    NotifyRecordChange(TRecordChange::Reset, 0);
  }
  const auto index = static_cast<std::int32_t>(event.Index);
  if (!View_.Active()) {  // record numbers are store positions + 1
    // Keeps the cursor on its record. At RecNo_ 5, a removal at index 2 gives 4 and an insertion
    // at index 4 gives 6; a removal at index 4 itself leaves 5, now the next record.
    if (event.Kind == TLiveEvent::TKind::Removed && RecNo_ - 1 > index) --RecNo_;
    if (event.Kind == TLiveEvent::TKind::Inserted && RecNo_ - 1 >= index) ++RecNo_;
  }
  // Covers a cursor past the new end, an emptied dataset (0) and the first record put back into an
  // empty one (1).
  RecNo_ = std::clamp(RecNo_, IsEmpty() ? 0 : 1, RecordCount());
  Bof_ = RecNo_ <= 1;
  Eof_ = IsEmpty() || (RecNo_ == RecordCount() && Eof_);
}

std::int32_t TClientDataSet::ChangeCount() const {
  return ChangeLog_ ? static_cast<std::int32_t>(ChangeLog_->ChangeCount()) : 0;
}

// True means that a change left the log, even if it named no record that is still live.
bool TClientDataSet::UndoLastChange(bool followChange) {
  CheckActive();
  Cancel();
  if (ChangeCount() == 0) return false;
  const std::optional<TLiveEvent> event = ChangeLog_->Undo(*Store_, ChangeLog_->ChangeCount() - 1);
  if (event) {
    RecordsChanged(*event);
    if (followChange && !IsEmpty()) {
      // Undoing an append leaves its index one past the end: with index 2 and two records left,
      // the cursor follows index 1.
      const std::size_t last = Store_->RecordCount() - 1;
      FollowRecord(std::min(event->Index, last), static_cast<std::int32_t>(event->Index) + 1);
      Bof_ = Eof_ = false;
    }
  }
  return true;
}

void TClientDataSet::RevertRecord() {
  CheckActive();
  Cancel();
  const std::optional<std::size_t> current = CurrentStoreIndex();
  if (ChangeLog_ == nullptr || !current) return;
  const std::size_t index = *current;
  // Goes back one version at a time, newest first, until the log has no change for this index.
  // Undoing an edit leaves the record at its index, so index stays valid between rounds.
  while (const std::optional<std::size_t> position = ChangeLog_->ChangeOf(index)) {
    const std::optional<TLiveEvent> event = ChangeLog_->Undo(*Store_, *position);
    if (!event) break;
    RecordsChanged(*event);
    // The insert itself was undone, so index now belongs to another record or to none.
    if (event->Kind == TLiveEvent::TKind::Removed) break;
  }
}

void TClientDataSet::CancelUpdates() { SetSavePoint(0); }

// A save point is a number of changes, and going back to it undoes the later ones from the end.
// With 5 changes, save point 3 undoes the fifth and then the fourth; 5 itself changes nothing.
void TClientDataSet::SetSavePoint(std::int32_t value) {
  CheckActive();
  Cancel();
  if (value < 0 || value > ChangeCount()) {
    throw XQException("Invalid save point " + std::to_string(value));
  }
  while (ChangeCount() > value) {
    const std::optional<TLiveEvent> event =
        ChangeLog_->Undo(*Store_, ChangeLog_->ChangeCount() - 1);
    if (event) RecordsChanged(*event);
  }
}

void TClientDataSet::MergeChangeLog() {
  CheckActive();
  // Values and positions stay the same, so neither the cursor nor the views are adjusted.
  if (ChangeLog_ != nullptr) ChangeLog_->Merge(*Store_);
}

void TClientDataSet::AcceptChanges(const std::vector<TNetChange>& applied) {
  CheckActive();
  if (ChangeLog_ != nullptr) ChangeLog_->Accept(*Store_, applied);
}

void TClientDataSet::StoreDatabaseValue(std::size_t index, std::size_t field,
                                        const Variant& value) {
  CheckActive();
  // Written straight to the store without a call to the log, so the value does not become a
  // pending change. The event below still lets views and observers see it.
  StoreValue(*Store_, Store_->Record(index), field, value);
  RecordsChanged({TLiveEvent::TKind::Replaced, index});
}

TPacketParams TClientDataSet::ParamsWithChangeLog(const std::string& changeLog, bool delta) const {
  TPacketParams params = Params_;
  TAttributeList& attributes = params.Attributes;
  // The parameters may have become fewer since loading, hence the limit. Without a loaded log the
  // position is 0 and CHANGE_LOG comes first.
  const std::size_t at = std::min(ChangeLogParamAt_, attributes.size());
  attributes.insert(attributes.begin() + static_cast<std::ptrdiff_t>(at),
                    {"CHANGE_LOG", changeLog});
  if (delta && std::none_of(attributes.begin(), attributes.end(),
                            [](const auto& a) { return a.first == "DATASET_DELTA"; })) {
    attributes.emplace_back("DATASET_DELTA", "1");
  }
  return params;
}

std::string TClientDataSet::DeltaXML() const {
  CheckActive();
  // Without a log the delta is an empty packet with the same fields, and its CHANGE_LOG is written
  // even though it is empty.
  const TPacketRows rows = ChangeLog_ ? ChangeLog_->PacketRows(*Store_, true)
                                      : TPacketRows{TRecordStore(Store_->Defs()), {}};
  return WriteXmlPacket(rows.Rows, ParamsWithChangeLog(rows.ChangeLog, true), Utf8_);
}

std::vector<std::uint8_t> TClientDataSet::DeltaData() const {
  CheckActive();
  const TPacketRows rows = ChangeLog_ ? ChangeLog_->PacketRows(*Store_, true)
                                      : TPacketRows{TRecordStore(Store_->Defs()), {}};
  return WriteBinaryPacket(rows.Rows, ParamsWithChangeLog(rows.ChangeLog, true));
}

}  // namespace tamsora::clientdata
