// TSQLiteDataSet: the complete result of one SQLite query in memory, served through IDataSet.
//
// Query execution creates it, describes every result column (AddColumn, in column order) and
// then appends every value, row by row, to its cells (Cells(), then ValuesAdded). From then on
// the data set is independent of the database; its users move the cursor and read or overwrite
// values in memory.
//
// Invariants:
//   - Cells holds every value in row-major order: the cell of column c (0-based) in record r
//     (1-based) is at (r - 1) * FieldCount + c. The data set owns them and everything they
//     point to (TCellStore); nothing of them outlives the data set.
//   - Every result column has its own field, at its position, so equal column names never
//     shift the layout; the field is the column's description (name, type, storage code, size)
//     and is made with it. The name table (97 buckets, ASCII letter case ignored) is made at the
//     first lookup by name; it finds the first column of a name.
//   - The data set holds one reference to each field. The fields of the columns reserved
//     before the first one was described share one block (common::TObjectBlock); any further
//     field has storage of its own.
//   - Fields and rows point back to the data set without a reference; the destructor detaches
//     them, so one that outlives the data set throws XQException instead of touching it.
//   - Record numbers are 1-based, RecNo 0 while there are no records.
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

#include "common/hash_list.h"
#include "common/interfaced_object.h"
#include "data/result_set_base.h"
#include "sqlite/sqlite_cell.h"
#include "sqlite/sqlite_cell_store.h"
#include "sqlite/sqlite_data_field.h"
#include "sqlite/sqlite_data_row.h"
#include "tamsora/data_set.h"

namespace tamsora::sqlite {

class TSQLiteDataSet : public data::TResultSetBase<TSQLiteDataSet> {
  TAMSORA_CLASS(TSQLiteDataSet, common::TXQInterfacedObject)

  // Frees the cells and detaches the fields and rows.
  ~TSQLiteDataSet() override;
  TSQLiteDataSet(const TSQLiteDataSet&) = delete;
  TSQLiteDataSet& operator=(const TSQLiteDataSet&) = delete;

  // Filling. Columns come first, in column order.
  // Takes one reference to field (not nil) and puts it at the next column position; under its
  // name it is found only when no earlier column has that name.
  void AddField(TDataField* field);
  // Room for the fields of the first count columns in one block, made now; no effect once a
  // column is there or room is reserved. Throws std::bad_alloc.
  void ReserveColumns(std::size_t count);
  // Describes the next column: makes its field (in the reserved room while there is some).
  void AddColumn(std::string_view fieldName, TFieldType dataType, std::int32_t storageCode,
                 std::int32_t dataSize);
  // Appends cells in the heap form of sqlite_cell.h (nil allowed), one per column and in order,
  // continuing the last record: their values are copied into the data set and the blocks freed,
  // in every case (also when the copy throws).
  void AddValues(std::span<void* const> cells);
  // The cells, for query execution to append to (row-major, one per column); ValuesAdded after
  // the appends makes the first record current when there was none.
  TCellStore& Cells() { return Cells_; }
  void ValuesAdded();

  // The cell of column fieldIndex in the current record. Throws EListError with the computed
  // position when it lies outside the cells (always so while there is no record).
  TCell CellAt(std::int32_t fieldIndex) {
    const std::int64_t position = CellPosition(fieldIndex);
    // A position before the span wraps around to a large offset and takes the full path.
    const std::size_t offset = static_cast<std::size_t>(position) - Span_.First;
    if (offset < Span_.Count) return {Span_.Values[offset], Span_.Flags[offset]};
    return CellAtOutsideSpan(position);
  }
  // The same cell, or none where CellAt throws.
  std::optional<TCell> CurrentCell(std::int32_t fieldIndex) noexcept;

  // IDataSet.
  bool IsEmpty() override { return Cells_.Empty(); }
  std::int32_t GetRecordCount() override {
    if (RecordCountCache_ == 0 && ColumnCount_ > 0) {
      RecordCountCache_ =
          static_cast<std::int32_t>(Cells_.Size() / static_cast<std::size_t>(ColumnCount_));
    }
    return RecordCountCache_;
  }
  InterfacePtr<IDataRow> GetRow(std::int32_t index) override;
  std::int32_t GetFieldCount() override;
  // Throws EListError "List index out of bounds (%d)" for a bad position.
  InterfacePtr<IField> GetField(std::int32_t index) override;
  // Nil when no column has the name (ASCII letter case ignored).
  InterfacePtr<IField> FieldByName(const std::string& fieldName) override;
  // The by-name accessors, the cursor, GetCurrentRow and the data packet operations are
  // TResultSetBase's; the by-name ones throw XQException "Field \"<name>\" not found" for a
  // name without a column.

 protected:
  // An empty data set (RecNo 0, Bof and Eof True): common::NewObject<TSQLiteDataSet>().
  TSQLiteDataSet();

 private:
  friend class data::TResultSetBase<TSQLiteDataSet>;

  // The field of the first column named fieldName; throws XQException when there is none.
  TDataField& RequireField(const std::string& fieldName);
  // (RecNo - 1) * FieldCount + fieldIndex.
  std::int64_t CellPosition(std::int32_t fieldIndex) const {
    return (static_cast<std::int64_t>(Cursor().RecNo()) - 1) * ColumnCount_ + fieldIndex;
  }
  // CellAt for a position outside Span_: checks it and makes its chunk the span.
  TCell CellAtOutsideSpan(std::int64_t position);
  // The field of column position. Precondition: position < ColumnCount_.
  TDataField& Field(std::size_t position) const {
    if (position < BlockFields_) {
      return *common::PlacedObject<TDataField>(common::TObjectSlot{FieldBlock_, position});
    }
    return static_cast<TDataField&>(*MoreFields_[position - BlockFields_]);
  }
  // Puts field, referenced once by the data set, at the next position.
  void Append(TDataField& field);
  // The name table, built at the first call.
  common::TSortableHashStringInterfaceList& Names();

  std::int32_t RecordCountCache_ = 0;
  TCellStore Cells_;
  TCellStore::TSpan Span_;  // the chunk of cells CellAt found last (empty at first)
  // The fields, by position: the first BlockFields_ in the slots of FieldBlock_ (held until
  // destruction; nil when no room was reserved), the others in MoreFields_.
  common::TObjectBlock* FieldBlock_ = nullptr;
  std::size_t BlockFields_ = 0;
  std::vector<InterfacePtr<IField>> MoreFields_;
  std::int64_t ColumnCount_ = 0;  // the number of fields, for the position of a cell
  std::unique_ptr<common::TSortableHashStringInterfaceList> Fields_;
  std::vector<InterfacePtr<IDataRow>> Rows_;
};

}  // namespace tamsora::sqlite
