// TResultTable: the values of one query result in memory, column by column. Every column has
// a storage (value_storage.h), an 8-byte value per row and a null bitmap; a text or blob column
// also has a 32-bit length per row, its value pointing at the bytes (so a zero byte inside a
// value survives). The bytes are in the table's one byte arena (byte_arena.h) or in a buffer of
// the engine that the table keeps (KeepBytes), such as a server's result.
//
// Layout: rows are kept in groups of 4, 8, ... 4096 rows, then 4096 rows each; a group is one
// block holding, column after column, that column's values for the group's rows, then the
// lengths of the text and blob columns the same way, so a column is read as an array and
// growing the table copies nothing. The null bitmap of a column is made at its first NULL, so a
// column without NULLs costs nothing for them.
//
// Values by storage:
//   Integer  Integer, the signed 64-bit value
//   Float    Float
//   Text     Bytes and the length: nil bytes is the absent text (which a provider may give an
//   Blob     empty write, see value_rules.h); an empty value points at TByteArena::Empty()
// A NULL keeps its column's empty value (0, 0.0, the empty bytes) with its null bit set.
//
// Filling: the columns first (AddColumn), then the rows (AppendRow, each cell written once,
// then MarkNull where the value arrived as NULL). Used by one thread at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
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
  const char* Bytes;
};
static_assert(sizeof(TValue) == 8);

class TResultTable {
  static constexpr unsigned kFirstGroupShift = 2;
  static constexpr unsigned kLastGroupShift = 12;
  static constexpr std::size_t kGrowingGroups = kLastGroupShift - kFirstGroupShift + 1;
  static constexpr std::size_t kGrowingRows =
      (std::size_t{1} << kFirstGroupShift) * ((std::size_t{1} << kGrowingGroups) - 1);
  static constexpr std::size_t kFullGroupRows = std::size_t{1} << kLastGroupShift;

  struct TColumn {
    TStorage Storage;
    std::size_t LengthSlot;            // among the text and blob columns
    std::vector<std::uint64_t> Nulls;  // bit r % 64 of word r / 64: row r is NULL
  };

 public:
  TResultTable() = default;
  // Gives the blocks of its full row groups to the module's pool (group_block_pool.h).
  ~TResultTable();
  TResultTable(const TResultTable&) = delete;
  TResultTable& operator=(const TResultTable&) = delete;

  // Adds a column; only before the first row. Throws std::bad_alloc.
  void AddColumn(TStorage storage);
  // Room for count columns, so that adding them allocates once.
  void ReserveColumns(std::size_t count) { Columns_.reserve(count); }

  [[nodiscard]] std::size_t ColumnCount() const noexcept { return Columns_.size(); }
  [[nodiscard]] std::size_t RowCount() const noexcept { return RowCount_; }
  [[nodiscard]] TStorage Storage(std::size_t column) const noexcept {
    return Columns_[column].Storage;
  }

  // The cells of a row just appended, each to be written once: a number through operator[],
  // bytes through SetBytes. Valid until the next append.
  class TNewRow {
   public:
    [[nodiscard]] TValue& operator[](std::size_t column) const noexcept {
      return Values_[column * Stride_];
    }
    // The value of text or blob column is size bytes at bytes (nil: the absent text), which
    // live as long as the table.
    void SetBytes(std::size_t column, const char* bytes, std::uint32_t size) const noexcept {
      Values_[column * Stride_].Bytes = bytes;
      Lengths_[(*Slots_)[column].LengthSlot * Stride_] = size;
    }
    [[nodiscard]] std::size_t Row() const noexcept { return Row_; }

   private:
    friend class TResultTable;
    TValue* Values_;
    std::uint32_t* Lengths_;
    std::size_t Stride_;
    std::size_t Row_;
    const std::vector<TColumn>* Slots_;
  };
  // Appends a row (precondition: at least one column). Throws std::bad_alloc, leaving the
  // table as it was.
  [[nodiscard]] TNewRow AppendRow() {
    if (NextInGroup_ == GroupRows_) AddGroup();
    TNewRow row;
    TValue* group = ValuesOf(LastGroup_);
    row.Values_ = group + NextInGroup_;
    row.Lengths_ = LengthsOf(group, GroupRows_) + NextInGroup_;
    row.Stride_ = GroupRows_;
    row.Row_ = RowCount_;
    row.Slots_ = &Columns_;
    ++NextInGroup_;
    ++RowCount_;
    return row;
  }

  // Where a row lies: its group, its offset there and the group's rows. Rows never move, so a
  // location stays true as long as the table.
  struct TLocation {
    std::size_t Group;
    std::size_t Offset;
    std::size_t Rows;
  };
  [[nodiscard]] static TLocation Locate(std::size_t row) noexcept {
    if (row < kGrowingRows) {
      // (row >> kFirstGroupShift) + 1 is at least 1 and small (row < kGrowingRows), so group is
      // a small shift count; the analyzer cannot see the bound.
      const auto group =
          static_cast<std::size_t>(std::bit_width((row >> kFirstGroupShift) + 1)) - 1;
      // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult): group is bounded above
      const std::size_t first = ((std::size_t{1} << group) - 1) << kFirstGroupShift;
      return {group, row - first, std::size_t{1} << (group + kFirstGroupShift)};
    }
    const std::size_t rest = row - kGrowingRows;
    return {kGrowingGroups + (rest >> kLastGroupShift),
            rest & ((std::size_t{1} << kLastGroupShift) - 1), std::size_t{1} << kLastGroupShift};
  }

  // The value at column and row. Preconditions: column < ColumnCount(), row < RowCount().
  [[nodiscard]] TValue& At(std::size_t column, std::size_t row) noexcept {
    return At(column, Locate(row));
  }
  // The same at the row's location.
  [[nodiscard]] TValue& At(std::size_t column, const TLocation& at) noexcept {
    return ValuesOf(GroupBlock(at.Group))[column * at.Rows + at.Offset];
  }
  // The bytes of a text or blob value (empty for the absent text); the view lasts until the
  // value is written again or the table goes. Preconditions as At.
  [[nodiscard]] std::string_view Bytes(std::size_t column, std::size_t row) const noexcept {
    return Bytes(column, Locate(row));
  }
  [[nodiscard]] std::string_view Bytes(std::size_t column, const TLocation& at) const noexcept {
    const TValue* group = ValuesOf(GroupBlock(at.Group));
    const char* bytes = group[column * at.Rows + at.Offset].Bytes;
    if (bytes == nullptr) return {};
    return {bytes, LengthsOf(group, at.Rows)[Columns_[column].LengthSlot * at.Rows + at.Offset]};
  }
  // Makes a copy of bytes (nil: the absent text) the value at column, a text or blob column,
  // and row. Throws XQException for more than 2^32 - 1 bytes and std::bad_alloc, leaving the
  // value as it was.
  void StoreBytes(std::size_t column, std::size_t row, const char* bytes, std::size_t size);
  // The table's copy of bytes, for a row being appended (TNewRow::SetBytes). Throws as
  // StoreBytes.
  [[nodiscard]] const char* CopyBytes(std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) RefuseSize(bytes.size());
    return Arena_.Store(bytes);
  }
  // Keeps owner, which holds bytes that values point at, as long as the table.
  void KeepBytes(std::shared_ptr<const void> owner) { Kept_.push_back(std::move(owner)); }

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

 private:
  // A group's block is bytes in which its values and lengths live (objects of both types begin
  // their lifetime there implicitly), aligned as new aligns.
  static TValue* ValuesOf(std::byte* block) noexcept { return reinterpret_cast<TValue*>(block); }
  static const TValue* ValuesOf(const std::byte* block) noexcept {
    return reinterpret_cast<const TValue*>(block);
  }
  // The lengths of a group of rows rows: after its values.
  std::uint32_t* LengthsOf(TValue* group, std::size_t rows) const noexcept {
    return reinterpret_cast<std::uint32_t*>(group + rows * Columns_.size());
  }
  const std::uint32_t* LengthsOf(const TValue* group, std::size_t rows) const noexcept {
    return reinterpret_cast<const std::uint32_t*>(group + rows * Columns_.size());
  }
  // The block of group: the first group's in the table itself while it fits there.
  [[nodiscard]] std::byte* GroupBlock(std::size_t group) const noexcept {
    return group == 0 ? FirstGroup_ : Groups_[group - 1].get();
  }
  // The rows of group.
  [[nodiscard]] static std::size_t RowsOfGroup(std::size_t group) noexcept {
    return std::size_t{1} << (group < kGrowingGroups
                                  ? kFirstGroupShift + static_cast<unsigned>(group)
                                  : kLastGroupShift);
  }
  // The bytes of the block of a group of rows rows: the values, then the 32-bit lengths.
  [[nodiscard]] std::size_t GroupBytes(std::size_t rows) const noexcept {
    return rows * (Columns_.size() * sizeof(TValue) + ByteColumns_ * sizeof(std::uint32_t));
  }
  void AddGroup();
  [[noreturn]] static void RefuseSize(std::size_t size);

  std::vector<TColumn> Columns_;
  std::size_t ByteColumns_ = 0;  // the text and blob columns, which have lengths
  // The first group's block (in InlineGroup_ when it fits), the blocks of the others, and the
  // last one's. A small result thus needs no block of its own; the room stays small, so that
  // the data set holding the table remains a small block for the allocator.
  static constexpr std::size_t kInlineGroupBytes = 256;
  alignas(TValue) std::byte InlineGroup_[kInlineGroupBytes];
  std::byte* FirstGroup_ = nullptr;
  std::unique_ptr<std::byte[]> OwnFirstGroup_;
  std::vector<std::unique_ptr<std::byte[]>> Groups_;
  std::byte* LastGroup_ = nullptr;
  std::size_t GroupRows_ = 0;    // the rows of the last group
  std::size_t NextInGroup_ = 0;  // the next row's offset in the last group
  std::size_t RowCount_ = 0;
  TByteArena Arena_;
  std::vector<std::shared_ptr<const void>> Kept_;
};

}  // namespace tamsora::data
