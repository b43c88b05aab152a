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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/field.h"
#include "clientdata/record_store.h"
#include "tamsora/object.h"

namespace tamsora::clientdata {

enum class TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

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
  bool IsEmpty() const { return Store_ == nullptr || Store_->RecordCount() == 0; }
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

  // Bytes held by the records (slots and arena), for memory accounting.
  std::size_t MemoryUsage() const { return Store_ ? Store_->MemoryUsage() : 0; }

  // For the fields: the store, and the active record for reading (nil when there is none) and
  // for writing (throws XQException "No current record" when there is none).
  TRecordStore& Store() const { return *Store_; }
  const std::uint8_t* ReadRecord() const;
  std::uint8_t* WriteRecord();

 private:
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
