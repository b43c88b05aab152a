// TResultTable: the values of one query result in memory, column by column. Every column has
// a storage (value_storage.h), an 8-byte value per row and a null bitmap; texts and blobs are
// records in the table's one byte arena (byte_arena.h), their values pointing at them.
//
// Layout: rows are kept in groups of 16, 32, ... 4096 rows, then 4096 rows each; a group is one
// block holding, column after column, that column's values for the group's rows, so a column
// is read as an array and growing the table copies nothing. The null bitmap of a column is
// made at its first NULL, so a column without NULLs costs nothing for them.
//
// Values by storage:
//   Integer  Integer, the signed 64-bit value
//   Float    Float
//   Text     Record: a record of the arena, or nil for the absent text (which a provider may
//   Blob     give an empty write, see value_rules.h); an empty value is the arena's EmptyRecord()
// A NULL keeps its column's empty value (0, 0.0, the empty record) with its null bit set.
//
// Filling: the columns first (AddColumn), then the rows (AppendRow, each cell written once,
// then MarkNull where the value arrived as NULL). Used by one thread at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/byte_arena.h"
#include "data/value_storage.h"

namespace tamsora::data {

// One value of a table: its meaning is given by its column's storage.
union TValue {
  std::int64_t Integer;
  double Float;
  const char* Record;
};
static_assert(sizeof(TValue) == 8);

class TResultTable {
 public:
  TResultTable() = default;
  TResultTable(const TResultTable&) = delete;
  TResultTable& operator=(const TResultTable&) = delete;

  // Adds a column; only before the first row. Throws std::bad_alloc.
  void AddColumn(TStorage storage) { Columns_.push_back({storage, {}}); }
  // Room for count columns, so that adding them allocates once.
  void ReserveColumns(std::size_t count) { Columns_.reserve(count); }

  [[nodiscard]] std::size_t ColumnCount() const noexcept { return Columns_.size(); }
  [[nodiscard]] std::size_t RowCount() const noexcept { return RowCount_; }
  [[nodiscard]] TStorage Storage(std::size_t column) const noexcept {
    return Columns_[column].Storage;
  }

  // The cells of a row just appended: cell c at First[c * Stride], each to be written once.
  struct TNewRow {
    TValue* First;
    std::size_t Stride;
    std::size_t Row;
    TValue& operator[](std::size_t column) const noexcept { return First[column * Stride]; }
  };
  // Appends a row (precondition: at least one column). Throws std::bad_alloc, leaving the
  // table as it was.
  [[nodiscard]] TNewRow AppendRow() {
    if (NextInGroup_ == GroupRows_) AddGroup();
    const TNewRow row{Groups_.back().get() + NextInGroup_, GroupRows_, RowCount_};
    ++NextInGroup_;
    ++RowCount_;
    return row;
  }

  // The value at column and row. Preconditions: column < ColumnCount(), row < RowCount().
  [[nodiscard]] TValue& At(std::size_t column, std::size_t row) noexcept {
    const TLocation at = Locate(row);
    return Groups_[at.Group][column * at.Rows + at.Offset];
  }
  [[nodiscard]] bool IsNull(std::size_t column, std::size_t row) const noexcept {
    const std::vector<std::uint64_t>& nulls = Columns_[column].Nulls;
    const std::size_t word = row / 64;
    return word < nulls.size() && ((nulls[word] >> (row % 64)) & 1U) != 0;
  }
  // Marks the value at column and row as NULL. Throws std::bad_alloc.
  void MarkNull(std::size_t column, std::size_t row);
  // Clears the NULL mark of the value at column and row.
  void ClearNull(std::size_t column, std::size_t row) noexcept {
    std::vector<std::uint64_t>& nulls = Columns_[column].Nulls;
    const std::size_t word = row / 64;
    if (word < nulls.size()) nulls[word] &= ~(std::uint64_t{1} << (row % 64));
  }

  // A record of the table's arena holding bytes (see TByteArena::Store).
  [[nodiscard]] const char* StoreBytes(std::string_view bytes) { return Arena_.Store(bytes); }

 private:
  struct TColumn {
    TStorage Storage;
    std::vector<std::uint64_t> Nulls;  // bit r % 64 of word r / 64: row r is NULL
  };
  struct TLocation {
    std::size_t Group;
    std::size_t Offset;
    std::size_t Rows;
  };
  static constexpr unsigned kFirstGroupShift = 4;
  static constexpr unsigned kLastGroupShift = 12;
  static constexpr std::size_t kGrowingGroups = kLastGroupShift - kFirstGroupShift + 1;
  static constexpr std::size_t kGrowingRows =
      (std::size_t{1} << kFirstGroupShift) * ((std::size_t{1} << kGrowingGroups) - 1);

  static TLocation Locate(std::size_t row) noexcept {
    if (row < kGrowingRows) {
      const auto group =
          static_cast<std::size_t>(std::bit_width((row >> kFirstGroupShift) + 1)) - 1;
      const std::size_t first = ((std::size_t{1} << group) - 1) << kFirstGroupShift;
      return {group, row - first, std::size_t{1} << (group + kFirstGroupShift)};
    }
    const std::size_t rest = row - kGrowingRows;
    return {kGrowingGroups + (rest >> kLastGroupShift),
            rest & ((std::size_t{1} << kLastGroupShift) - 1), std::size_t{1} << kLastGroupShift};
  }
  void AddGroup();

  std::vector<TColumn> Columns_;
  std::vector<std::unique_ptr<TValue[]>> Groups_;
  std::size_t GroupRows_ = 0;    // the rows of the last group
  std::size_t NextInGroup_ = 0;  // the next row's offset in the last group
  std::size_t RowCount_ = 0;
  TByteArena Arena_;
};

}  // namespace tamsora::data
