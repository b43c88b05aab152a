// Values for data sets filled by hand, the way query execution's row reader stores them: each
// cell is read by its column's storage (an integer column takes Integer, a text column Text,
// ...), and a nil cell is the absent value (the absent text; 0, 0.0 or the empty blob).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/value_storage.h"
#include "sqlite/sqlite_data_set.h"

namespace tamsora::sqlite {

inline constexpr data::TStorage kStorageInteger = data::TStorage::Integer;
inline constexpr data::TStorage kStorageFloat = data::TStorage::Float;
inline constexpr data::TStorage kStorageText = data::TStorage::Text;
inline constexpr data::TStorage kStorageBlob = data::TStorage::Blob;

struct TTestCell {
  TTestCell(std::nullptr_t /*absent*/) : Absent(true) {}  // NOLINT: nil reads as absent
  bool Absent = false;
  std::int64_t Integer = 0;
  double Float = 0.0;
  std::string Bytes;

 private:
  TTestCell() = default;
  friend TTestCell NewIntegerCell(std::int64_t value);
  friend TTestCell NewFloatCell(double value);
  friend TTestCell NewTextCell(std::string_view text);
  friend TTestCell NewBlobCell(const void* data, std::int32_t size);
};

inline TTestCell NewIntegerCell(std::int64_t value) {
  TTestCell cell;
  cell.Integer = value;
  return cell;
}
inline TTestCell NewFloatCell(double value) {
  TTestCell cell;
  cell.Float = value;
  return cell;
}
inline TTestCell NewTextCell(std::string_view text) {
  TTestCell cell;
  cell.Bytes = text;
  return cell;
}
inline TTestCell NewBlobCell(const void* data, std::int32_t size) {
  TTestCell cell;
  cell.Bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
  return cell;
}

// Appends cells (row-major, whole rows) to dataSet, whose columns are all described.
inline void AppendCells(TSQLiteDataSet& dataSet, const std::vector<TTestCell>& cells) {
  data::TResultTable& table = dataSet.Table();
  const std::size_t columns = table.ColumnCount();
  ASSERT_TRUE(columns == 0 ? cells.empty() : cells.size() % columns == 0) << "whole rows only";
  for (std::size_t first = 0; first < cells.size(); first += columns) {
    const data::TResultTable::TNewRow row = table.AppendRow();
    for (std::size_t column = 0; column < columns; ++column) {
      const TTestCell& cell = cells[first + column];
      const auto size = static_cast<std::uint32_t>(cell.Bytes.size());
      switch (table.Storage(column)) {
        case data::TStorage::Integer:
          row[column].Integer = cell.Integer;
          break;
        case data::TStorage::Float:
          row[column].Float = cell.Float;
          break;
        case data::TStorage::Text:
          row.SetBytes(column, cell.Absent ? nullptr : table.CopyBytes(cell.Bytes), size);
          break;
        case data::TStorage::Blob:
          row.SetBytes(column, table.CopyBytes(cell.Bytes), size);
          break;
      }
    }
  }
  dataSet.RowsAdded();
}

}  // namespace tamsora::sqlite
