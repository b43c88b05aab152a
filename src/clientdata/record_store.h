// TRecordStore: the records of one client dataset in one contiguous buffer of fixed-size slots,
// with one arena for the variable-length values, plus one spare slot (the edit buffer) that
// editing and appending fill before a record is posted.
//
// Slot layout (SlotSize bytes): the row status byte (the packet's RowState flags), then a null
// bitmap of one bit per field (set = NULL), then each field's fixed part at its offset: inline
// values at their size (Int16/UInt16 2, Int32 4, Int64 8, Boolean 1, Double 8), every other kind
// as a 4-byte arena offset and a 4-byte length. Numbers are in host byte order.
//
// Invariants: every non-NULL variable value of a record or of the edit buffer lies inside the
// arena; bytes no longer referenced are counted as garbage, and the arena is compacted when
// garbage passes half its size (and 1 MiB), which keeps slots in place. Record pointers stay
// valid until the next AppendRecord, DeleteRecord, Reserve or ShrinkToFit.
// Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/field_def.h"

namespace tamsora::clientdata {

class TRecordStore {
 public:
  // The arena never grows beyond this (the 4-byte offsets of a slot).
  static constexpr std::size_t kMaxArenaBytes = 0xFFFFFFF0U;

  explicit TRecordStore(std::vector<TFieldDef> defs);
  TRecordStore(TRecordStore&&) noexcept = default;
  TRecordStore& operator=(TRecordStore&&) noexcept = default;
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;

  const std::vector<TFieldDef>& Defs() const { return Defs_; }
  std::size_t FieldCount() const { return Defs_.size(); }
  std::size_t RecordCount() const { return Count_; }
  std::size_t SlotSize() const { return SlotSize_; }
  TStorageKind Kind(std::size_t field) const { return Layout_[field].Kind; }

  std::uint8_t* Record(std::size_t index) { return Slots_.data() + index * SlotSize_; }
  const std::uint8_t* Record(std::size_t index) const { return Slots_.data() + index * SlotSize_; }
  // A new last record with every field NULL and status 0.
  std::uint8_t* AppendRecord();
  // Removes record index (0-based, below RecordCount), shifting the later ones down.
  void DeleteRecord(std::size_t index);
  // Room for records more records and arenaBytes more arena bytes, so loading does not regrow.
  void Reserve(std::size_t records, std::size_t arenaBytes);
  // Gives back spare capacity (after a load) where more than a third of a block is spare.
  void ShrinkToFit();
  // A copy of record (of source, a store with the same field definitions; it may be this store)
  // with its status: inserted before index (index up to RecordCount), or copied over record
  // index. The variable values are copied into this store's arena.
  void InsertCopy(std::size_t index, const TRecordStore& source, const std::uint8_t* record);
  void ReplaceWithCopy(std::size_t index, const TRecordStore& source, const std::uint8_t* record);

  // The edit buffer: Clear makes every field NULL, Load copies record index into it, Store
  // copies it over record index, and AppendBuffer adds it as a new last record.
  std::uint8_t* Buffer() { return Buffer_.data(); }
  void ClearBuffer();
  void LoadBuffer(std::size_t index);
  void StoreBuffer(std::size_t index);
  void AppendBuffer();

  // Field access on a record or the edit buffer (field below FieldCount, kind as noted).
  bool IsNull(const std::uint8_t* record, std::size_t field) const {
    return (record[1 + field / 8] & (1U << (field % 8))) != 0;
  }
  void SetNull(std::uint8_t* record, std::size_t field);
  static std::uint8_t Status(const std::uint8_t* record) { return record[0]; }
  static void SetStatus(std::uint8_t* record, std::uint8_t status) { record[0] = status; }
  // Int16, UInt16, Int32, Int64 and Boolean kinds (a NULL reads as 0).
  std::int64_t GetInteger(const std::uint8_t* record, std::size_t field) const;
  void SetInteger(std::uint8_t* record, std::size_t field, std::int64_t value);
  // Double kind.
  double GetDouble(const std::uint8_t* record, std::size_t field) const;
  void SetDouble(std::uint8_t* record, std::size_t field, double value);
  // The variable kinds. The view lasts until the next SetBytes or compaction; a NULL is empty.
  std::string_view GetBytes(const std::uint8_t* record, std::size_t field) const;
  // Throws XQException when the arena would pass kMaxArenaBytes.
  void SetBytes(std::uint8_t* record, std::size_t field, std::string_view bytes);

  // Bytes held (slot and arena capacity), for memory accounting.
  std::size_t MemoryUsage() const { return Slots_.capacity() + Arena_.capacity() + Buffer_.size(); }

 private:
  struct TSlotField {
    std::uint32_t Offset;
    TStorageKind Kind;
  };
  void ClearNull(std::uint8_t* record, std::size_t field) {
    record[1 + field / 8] = static_cast<std::uint8_t>(record[1 + field / 8] & ~(1U << (field % 8)));
  }
  void InitRecord(std::uint8_t* record) const;
  void ReleaseVariable(const std::uint8_t* record, std::size_t field);
  void CompactIfWasteful();
  std::vector<std::string> CopyVariables(const TRecordStore& source,
                                         const std::uint8_t* record) const;
  void AdoptVariables(std::uint8_t* target, const std::vector<std::string>& values);
  void ForgetVariables(const std::uint8_t* record);

  std::vector<TFieldDef> Defs_;
  std::vector<TSlotField> Layout_;
  std::size_t SlotSize_ = 0;
  std::size_t Count_ = 0;
  std::vector<std::uint8_t> Slots_;
  std::vector<char> Arena_;
  std::size_t Garbage_ = 0;
  std::vector<std::uint8_t> Buffer_;
};

}  // namespace tamsora::clientdata

namespace tamsora::clientdata {

// What a data packet holds once read, and what a writer needs: the fields and records, the
// dataset parameters, and whether the XML form was UTF-8.
struct TDataPacket {
  TRecordStore Store;
  TPacketParams Params;
  bool Utf8 = false;
};

}  // namespace tamsora::clientdata
