// TChangeLog: the pending changes of one client dataset, kept beside its live record store (the
// records a user sees, which keeps that meaning). The log holds the images the live store no
// longer shows, the before-images of edited records and the deleted records, in a store of its
// own, and the changes in the order they were made. It costs the size of those images plus a
// few fixed bytes per change (one entry, one place and at most one tag, 36 bytes).
//
// Rows and their numbers: every record that a change touched (a changed live record, a
// before-image, a deleted record) has an id; a live record without an id is unchanged. In a
// packet the records are written in one physical order: the unchanged and before-image/deleted
// records of what was loaded in their places, then the new versions in the order they were
// made, and CHANGE_LOG names them by their 1-based position in that order. A packet that was
// read keeps its physical order, so that it is written back as it was read.
//
// RowState flags (the status byte of each record): 1 before-image, 2 deleted, 4 inserted,
// 8 modified (after-image), 64 a nested row changed.
//
// The live store is changed only by the dataset, except by Undo, Merge and Accept, which change
// it and say what they did (TLiveEvent) so that the dataset can move its cursor and its views.
// Used by one thread at a time, as its dataset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clientdata/record_store.h"

namespace tamsora::clientdata {

inline constexpr std::uint8_t kRowOriginal = 1;
inline constexpr std::uint8_t kRowDeleted = 2;
inline constexpr std::uint8_t kRowInserted = 4;
inline constexpr std::uint8_t kRowModified = 8;

// What a change of the log did to the live store: a record inserted before Index, removed at
// Index, or replaced at Index.
struct TLiveEvent {
  enum class TKind : std::uint8_t { Inserted, Removed, Replaced } Kind;
  std::size_t Index;
};

// One row's net change since the last merge, as applying it to a database needs it.
struct TNetChange {
  enum class TKind : std::uint8_t { Insert, Update, Delete } Kind;
  // The position of the change that made the row what it is now (in change order).
  std::size_t Position;
  // The values the row has now (Insert, Update; Delete: the row as it was deleted), a record
  // of CurrentStore, and the values it had when it was last merged or loaded (Update, Delete;
  // nil for Insert), a record of the log's image store. Both last until the log or the live
  // store changes.
  const TRecordStore* CurrentStore;
  const std::uint8_t* Current;
  const TRecordStore* OriginalStore;
  const std::uint8_t* Original;
  // For Insert and Update: the live record's index.
  std::size_t LiveIndex;
  // The log's id of the row's latest version.
  std::uint32_t Record;
};

// A packet's records in their physical order and its CHANGE_LOG value.
struct TPacketRows {
  TRecordStore Rows;
  std::string ChangeLog;
};

class TChangeLog {
 public:
  explicit TChangeLog(std::vector<TFieldDef> defs);

  // Splits loaded, a packet's records in physical order with their RowState, into the live
  // records (returned, in the order a user sees them: a new version in the place of the record
  // it replaced) and the log. changeLog is the packet's CHANGE_LOG value. Throws XQException
  // "Invalid CHANGE_LOG: <what>" when it is malformed or names records that are not there.
  [[nodiscard]] TRecordStore Load(TRecordStore loaded, const std::string& changeLog);

  [[nodiscard]] bool Empty() const { return Changes_.empty(); }
  [[nodiscard]] std::size_t ChangeCount() const { return Changes_.size(); }
  // Bytes held (images and bookkeeping, by capacity), for memory accounting.
  [[nodiscard]] std::size_t MemoryUsage() const {
    return Images_.MemoryUsage() + ImageIds_.capacity() * sizeof(std::uint32_t) +
           Tags_.capacity() * sizeof(TTag) + Order_.capacity() * sizeof(TPlace) +
           Changes_.capacity() * sizeof(TEntry);
  }

  // Called by the dataset just before it changes the live store: the status the appended
  // (appended as the new last record) or edited record (stored over index) must get, and
  // before a record is removed at index. They copy what the live store is about to lose.
  [[nodiscard]] std::uint8_t BeforeAppend(const TRecordStore& live);
  [[nodiscard]] std::uint8_t BeforeEdit(const TRecordStore& live, std::size_t index);
  void BeforeDelete(const TRecordStore& live, std::size_t index);

  // Undoes the change at position (below ChangeCount), restoring the live store to what it was
  // before that change for the record it touched. Nothing happens to the live store (nullopt)
  // for a change that names no record that is still there.
  std::optional<TLiveEvent> Undo(TRecordStore& live, std::size_t position);
  // The position of the change that made live record index what it is, if it was changed.
  [[nodiscard]] std::optional<std::size_t> ChangeOf(std::size_t index) const;
  // Accepts every change: the live records become unchanged (status 0) and the log empties.
  void Merge(TRecordStore& live);
  // Accepts the changes of the rows of applied (net changes of the latest NetChanges call):
  // they leave the log and their live records become unchanged.
  void Accept(TRecordStore& live, const std::vector<TNetChange>& applied);

  // The net change of every row, in the order of the changes that made them.
  [[nodiscard]] std::vector<TNetChange> NetChanges(const TRecordStore& live) const;

  // The records to write with their CHANGE_LOG: all of them, or for a delta only those the log
  // names.
  [[nodiscard]] TPacketRows PacketRows(const TRecordStore& live, bool deltaOnly) const;

 private:
  struct TEntry {
    std::uint32_t Record;
    std::uint32_t Original;
    std::uint32_t LiveIndex;  // deletes: where the record was
    std::uint8_t Flags;
  };
  struct TTag {
    std::uint32_t Index;
    std::uint32_t Id;
  };
  // A row with an id in physical order, after Anchor unchanged live records.
  struct TPlace {
    std::uint32_t Id;
    std::uint32_t Anchor;
  };

  TTag* TagAt(std::size_t index);
  const TTag* TagAt(std::size_t index) const;
  std::vector<TTag>::iterator TagById(std::uint32_t id);
  std::size_t UntaggedRank(std::size_t index) const;
  std::size_t UntaggedCount(const TRecordStore& live) const {
    return live.RecordCount() - Tags_.size();
  }
  void InsertTag(std::size_t index, std::uint32_t id);
  void ShiftTags(std::size_t from, int by);
  void PlaceUnchanged(std::uint32_t id, std::size_t rank);
  void UnplaceUnchanged(std::uint32_t id);
  void Unplace(std::uint32_t id);
  void AddImage(std::uint32_t id, const TRecordStore& from, const std::uint8_t* record,
                std::uint8_t status);
  std::optional<std::size_t> ImageOf(std::uint32_t id) const;
  void RemoveImage(std::uint32_t id);
  std::uint32_t NewId();

  TRecordStore Images_;
  std::vector<std::uint32_t> ImageIds_;  // parallel to Images_
  std::vector<TTag> Tags_;               // sorted by Index
  std::vector<TPlace> Order_;            // physical order, Anchor not decreasing
  std::vector<TEntry> Changes_;
  std::uint32_t NextId_ = 1;
};

}  // namespace tamsora::clientdata
