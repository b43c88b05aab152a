// TClientDataSet: the in-memory client dataset. Created without an owner, empty and closed; it
// becomes active when a data packet is loaded (XML or binary) or when CreateDataSet builds it
// empty from its field definitions. Records live in one TRecordStore; fields are TField objects
// over the active record.
//
// Cursor rules: record numbers are 1-based, 0 while there is no record. After a load or
// CreateDataSet the cursor is on the first record (Bof True; Eof True as well when empty). Next
// on the last record keeps it there and sets Eof; Prior on the first sets Bof; First sets Bof,
// Last sets Eof; SetRecNo outside 1..RecordCount leaves the cursor where it is.
// Editing: Edit copies the current record into the edit buffer, Append starts an empty one;
// field writes then go to the buffer until Post stores it (Append: as a new last record, made
// current) or Cancel drops it. A field write while browsing goes straight into the current
// record. Moving the cursor while editing posts first.
// Loading never changes a dataset it fails on: the packet is read into a new store that replaces
// the old one only when the read succeeded; the field objects are then recreated.
// Used by one thread at a time; it takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/aggregates.h"
#include "clientdata/change_log.h"
#include "clientdata/field.h"
#include "clientdata/record_change.h"
#include "clientdata/record_store.h"
#include "clientdata/record_view.h"
#include "clientdata/string_width.h"
#include "tamsora/object.h"

namespace tamsora::clientdata {

enum class TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// How TClientDataSet::Locate and Lookup compare the key values.
struct TLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;  // the last text value matches every value it starts
};

class TClientDataSet : public TObject {
  TAMSORA_CLASS(TClientDataSet, TObject)

  TClientDataSet();
  ~TClientDataSet() override;

  // Field definitions used by CreateDataSet (the loaded ones once active). Change them only
  // while the dataset is closed.
  std::vector<TFieldDef>& FieldDefs() { return FieldDefs_; }
  void AddFieldDef(std::string name, TFieldType type, std::int32_t size = 0, bool required = false);
  // Makes the dataset active and empty with FieldDefs. Throws XQException when there are none,
  // or a name is empty, repeated (ASCII case ignored) or "RowState".
  void CreateDataSet();
  // Closes the dataset: no fields, no records.
  void Close();
  bool Active() const { return State_ != TDataSetState::dsInactive; }
  TDataSetState State() const { return State_; }
  TPacketParams& Params() { return Params_; }
  // Whether XML packets are written in the UTF-8 form: the form of the last XML packet loaded,
  // else UTF-8 exactly when the module's code page is. Binary packets keep it.
  bool Utf8Form() const { return Utf8_; }

  // Fields. Field throws EListError "List index out of bounds (%d)" for a bad position;
  // FieldByName throws XQException "Field '<name>' not found"; FindField gives nil. Names are
  // compared ignoring ASCII letter case. The references live until the next load or Close.
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(Fields_.size()); }
  TField& Field(std::int32_t index) const;
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const;

  // Navigation. The moving operations throw XQException "Cannot perform this operation on a
  // closed dataset" while inactive; the tests answer as for an empty dataset.
  bool IsEmpty() const { return RecordCount() == 0; }
  std::int32_t RecordCount() const;
  std::int32_t RecNo() const { return RecNo_; }
  void SetRecNo(std::int32_t value);
  bool Bof() const { return Bof_; }
  bool Eof() const { return Eof_; }
  void First();
  void Next();
  void Prior();
  void Last();
  // Nothing to re-read for a dataset without a provider: posts a pending edit and keeps the
  // cursor.
  void Refresh();

  // Editing (see above). Post throws XQException "Field '<name>' must have a value" for a
  // required field left NULL, and keeps the edit open. Delete throws XQException on an empty
  // dataset.
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  // Data packets. Writers throw XQException for a closed dataset or a field without a packet
  // form; readers throw XQException naming what is wrong and where, and leave the dataset as
  // it was.
  [[nodiscard]] std::string GetXMLData() const;
  void SetXMLData(std::string_view xml);
  [[nodiscard]] std::vector<std::uint8_t> GetData() const;
  void SetData(std::span<const std::uint8_t> packet);
  // Replaces fields, records and parameters with packet's (what a packet load does after its
  // read succeeded).
  void LoadPacket(TDataPacket packet);

  // Bytes held by the records (slots and arena) and the change log, for memory accounting.
  std::size_t MemoryUsage() const {
    return (Store_ ? Store_->MemoryUsage() : 0) + (ChangeLog_ ? ChangeLog_->MemoryUsage() : 0);
  }

  // For the fields: the store, and the active record for reading (nil when there is none) and
  // for writing (throws XQException "No current record" when there is none).
  TRecordStore& Store() const { return *Store_; }
  const std::uint8_t* ReadRecord() const;
  std::uint8_t* WriteRecord();

  // ---- Views over the live records: index order, filter, range, search, aggregates ----
  // Record numbers, RecordCount, IsEmpty and navigation follow the view: only the records that
  // pass the filter and lie in the range count, in index order. With no index, filter or range
  // the dataset shows every record in store order, as above. A load, CreateDataSet or Close
  // drops the index, filter, range and aggregates. Each setting (but Filtered) throws
  // XQException on a closed dataset, posts a pending edit first, then keeps the cursor on its
  // record when that is still shown, else goes to the first.

  // The index: a field list "name;id", each field optionally followed by DESC and NOCASE (see
  // TRecordIndex); "" is store order. Throws XQException for an unknown field (and changes
  // nothing); changing the index drops the range.
  const std::string& IndexFieldNames() const { return IndexFieldNames_; }
  void SetIndexFieldNames(std::string_view names);
  // The filter expression (see TFilterExpression), parsed when set (a faulty one throws and
  // changes nothing) and applied while Filtered is True.
  const std::string& Filter() const { return FilterText_; }
  void SetFilter(std::string_view text);
  bool Filtered() const { return Filtered_; }
  void SetFiltered(bool value);
  // Whether the filter's text comparisons ignore letter case (set before SetFilter).
  bool FilterCaseInsensitive() const { return FilterCaseInsensitive_; }
  void SetFilterCaseInsensitive(bool value) { FilterCaseInsensitive_ = value; }
  // Shows only the records from start to end on the current index (see TRecordView::SetRange);
  // values convert to the index fields' types. Throws XQException without an index or with
  // more values than it has fields, and the conversion's error for a value that does not fit.
  void SetRange(std::span<const Variant> start, std::span<const Variant> end);
  void CancelRange();

  // Moves to the first shown record whose fields (a list "name;id") hold values, and answers
  // True; else answers False and keeps the cursor. On an index whose leading fields are those
  // fields (and that ignores case exactly when options do) the search takes O(log n) steps,
  // else it reads the shown records in order. Throws XQException for an unknown field or when
  // the count of values differs from the count of fields.
  [[nodiscard]] bool Locate(std::string_view keyFields, std::span<const Variant> values,
                            TLocateOptions options = {});
  // The values of resultFields (a list) in the first shown record whose keyFields hold values
  // (compared as Locate compares them), without moving the cursor: the value itself for one
  // result field, an array of them for several, Null when no record matches.
  [[nodiscard]] Variant Lookup(std::string_view keyFields, std::span<const Variant> values,
                               std::string_view resultFields, TLocateOptions options = {});

  // A summary over a field of the shown records, kept current (see TAggregate); the handle is
  // valid until the next load or Close. Throws XQException for an unknown field or a kind the
  // field cannot have.
  [[nodiscard]] std::size_t AddAggregate(TAggregateKind kind, std::string_view fieldName);
  [[nodiscard]] Variant AggregateValue(std::size_t handle);

  // What a write of a string longer than its field's declared width does (Truncate: cut to the
  // width; Refuse: XQException "Field '<name>' holds at most <n> characters").
  TStringOverflow StringOverflow() const { return StringOverflow_; }
  void SetStringOverflow(TStringOverflow value) { StringOverflow_ = value; }

  // The records of the nested dataset field fieldName in the current record as a dataset of
  // their own (a copy, active and on its first record; empty when the field is NULL). Throws
  // XQException for an unknown field, one that is no nested dataset, or no current record.
  [[nodiscard]] std::unique_ptr<TClientDataSet> NestedDataSet(std::string_view fieldName) const;
  // Replaces that field's records in the current record (or the edit buffer) with detail's,
  // which must have the nested field's definitions (XQException otherwise).
  void StoreNestedDataSet(std::string_view fieldName, const TClientDataSet& detail);

  // The change hook: observers learn of every change of the live records (see
  // IRecordObserver). The dataset does not own them; remove one before it dies.
  void AddRecordObserver(IRecordObserver& observer);
  void RemoveRecordObserver(IRecordObserver& observer);
  // For the fields: a value of the active record was written (a change of the current record
  // while browsing; nothing while editing, whose post reports it).
  void RecordWritten();

  // ---- The change log (clientdata/change_log.h) ------------------------------------------
  // With LogChanges, every append, post of an edit and delete is logged with the values it
  // replaced; without it (the default for a dataset created or loaded without a change log)
  // edits go to the records in place. Loading a packet that carries CHANGE_LOG turns LogChanges
  // on and loads its changes as pending. A packet written while changes are pending carries
  // RowState and CHANGE_LOG; without pending changes it is what it was without a log.
  bool LogChanges() const { return LogChanges_; }
  void SetLogChanges(bool value) { LogChanges_ = value; }
  std::int32_t ChangeCount() const;
  // Undoes the latest change; with followChange the cursor goes to the record it touched.
  // False when there was nothing to undo. A pending edit is cancelled first.
  bool UndoLastChange(bool followChange);
  // Undoes every change of the current record (an inserted record goes away).
  void RevertRecord();
  // Undoes every change.
  void CancelUpdates();
  // Accepts the changes: the records become the new originals and the log empties.
  void MergeChangeLog();
  // The log's position (ChangeCount); setting a smaller one undoes the changes after it, a
  // greater one throws XQException.
  std::int32_t SavePoint() const { return ChangeCount(); }
  void SetSavePoint(std::int32_t value);
  // The pending changes alone as a packet (the changed records, their before-images and the
  // deleted ones, with CHANGE_LOG and DATASET_DELTA="1"), which another dataset loads.
  [[nodiscard]] std::string DeltaXML() const;
  [[nodiscard]] std::vector<std::uint8_t> DeltaData() const;
  // For applying the changes: the log (nil while there is none), and the acceptance of the
  // net changes that were applied (of the log's latest NetChanges call).
  const TChangeLog* ChangeLog() const { return ChangeLog_.get(); }
  void AcceptChanges(const std::vector<TNetChange>& applied);
  // Stores value into field of record index (0-based; a read-only field too) as the database
  // gave it: not logged. Throws the conversion's error.
  void StoreDatabaseValue(std::size_t index, std::size_t field, const Variant& value);

 private:
  // The store position of the record with number recNo (1 to RecordCount).
  std::size_t StoreIndexAt(std::int32_t recNo) const;
  // Tells the views, the aggregates and the observers of a change.
  void NotifyRecordChange(TRecordChange change, std::size_t storeIndex);
  // Puts the cursor on the record at storeIndex when it is shown, else on the record number
  // fallback, cut to the shown records.
  void FollowRecord(std::optional<std::size_t> storeIndex, std::int32_t fallback);
  // The store position of the current record, if there is one (while browsing).
  std::optional<std::size_t> CurrentStoreIndex() const;
  // Numbers the auto-increment fields of the edit buffer that are NULL.
  void NumberAutoIncrements();
  void ResetViews();
  void ViewChanged(std::optional<std::size_t> keep);
  [[nodiscard]] std::optional<std::size_t> FindRecord(std::string_view keyFields,
                                                      std::span<const Variant> values,
                                                      TLocateOptions options) const;

  TRecordView View_;
  std::string IndexFieldNames_;
  std::string FilterText_;
  std::unique_ptr<TFilterExpression> ParsedFilter_;  // the parsed FilterText_, nil when ""
  bool Filtered_ = false;
  bool FilterCaseInsensitive_ = false;
  std::vector<TAggregate> Aggregates_;
  TStringOverflow StringOverflow_ = TStringOverflow::Truncate;
  std::vector<IRecordObserver*> Observers_;
  std::vector<std::optional<std::int64_t>> AutoIncNext_;  // per field: the next number, once known
  // ---- end of the view block ---------------------------------------------------------------
  // The one place where the cursor, and any view over the records, learns that the log (undo,
  // revert, save point) or the database (StoreDatabaseValue) has inserted, removed or replaced
  // a live record. Post and Delete change the records themselves, just after telling the log.
  void RecordsChanged(const TLiveEvent& event);
  // The log to record a change in, nil while LogChanges is off.
  TChangeLog* Logging();
  [[nodiscard]] TPacketParams ParamsWithChangeLog(const std::string& changeLog, bool delta) const;
  std::unique_ptr<TChangeLog> ChangeLog_;
  bool LogChanges_ = false;
  std::size_t ChangeLogParamAt_ = 0;  // where CHANGE_LOG stood in the loaded PARAMS
  // ---- end of the change log -------------------------------------------------------------

  void CheckActive() const;
  void CheckBrowse();
  void BuildFields();
  void Activate(TDataPacket packet);

  TDataSetState State_ = TDataSetState::dsInactive;
  std::vector<TFieldDef> FieldDefs_;
  TPacketParams Params_;
  bool Utf8_;
  std::unique_ptr<TRecordStore> Store_;
  std::vector<std::unique_ptr<TField>> Fields_;
  std::int32_t RecNo_ = 0;
  bool Bof_ = true;
  bool Eof_ = true;
};

}  // namespace tamsora::clientdata
