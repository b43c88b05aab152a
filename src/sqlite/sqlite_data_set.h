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
//     shift the layout; a column's field object is made at its first use, and the name table
//     (97 buckets, ASCII letter case ignored) at the first lookup by name; it finds the first
//     column of a name.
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
  // Room for count columns (AddColumn and AddField then allocate nothing for their positions).
  void ReserveColumns(std::size_t count) { Columns_.reserve(count); }
  // Describes the next column; its field object is made when it is first asked for.
  void AddColumn(std::string fieldName, TFieldType dataType, std::int32_t storageCode,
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

  // A result column: its description and its field object (nil until made).
  struct TColumn {
    std::string Name;
    TFieldType DataType;
    std::int32_t StorageCode;
    std::int32_t DataSize;
    InterfacePtr<IField> Field;
  };

  // The field of the first column named fieldName; throws XQException when there is none.
  TDataField& RequireField(const std::string& fieldName);
  // (RecNo - 1) * FieldCount + fieldIndex.
  std::int64_t CellPosition(std::int32_t fieldIndex) const {
    return (static_cast<std::int64_t>(Cursor().RecNo()) - 1) * ColumnCount_ + fieldIndex;
  }
  // CellAt for a position outside Span_: checks it and makes its chunk the span.
  TCell CellAtOutsideSpan(std::int64_t position);
  // The field object of column position, made at the first call.
  const InterfacePtr<IField>& Column(std::size_t position);
  // The name table, built at the first call.
  common::TSortableHashStringInterfaceList& Names();

  std::int32_t RecordCountCache_ = 0;
  TCellStore Cells_;
  TCellStore::TSpan Span_;        // the chunk of cells CellAt found last (empty at first)
  std::vector<TColumn> Columns_;  // every column, by position
  common::TObjectBlock* FieldBlock_ = nullptr;  // the fields' storage, held until destruction
  std::int64_t ColumnCount_ = 0;                // Columns_.size(), for the position of a cell
  std::unique_ptr<common::TSortableHashStringInterfaceList> Fields_;
  std::vector<InterfacePtr<IDataRow>> Rows_;
};

}  // namespace tamsora::sqlite
