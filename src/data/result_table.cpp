#include "data/result_table.h"

#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::data {

void TResultTable::AddColumn(TStorage storage) {
  const bool bytes = storage == TStorage::Text || storage == TStorage::Blob;
  Columns_.push_back({storage, bytes ? ByteColumns_ : 0, {}});
  if (bytes) ++ByteColumns_;
}

void TResultTable::AddGroup() {
  const std::size_t group = RowCount_ == 0 ? 0 : Groups_.size() + 1;
  const unsigned shift =
      group < kGrowingGroups ? kFirstGroupShift + static_cast<unsigned>(group) : kLastGroupShift;
  const std::size_t rows = std::size_t{1} << shift;
  // The values, then the 32-bit lengths.
  const std::size_t bytes =
      rows * (Columns_.size() * sizeof(TValue) + ByteColumns_ * sizeof(std::uint32_t));
  if (group == 0) {
    if (bytes <= kInlineGroupBytes) {
      FirstGroup_ = InlineGroup_;
    } else {
      OwnFirstGroup_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
      FirstGroup_ = OwnFirstGroup_.get();
    }
    LastGroup_ = FirstGroup_;
  } else {
    Groups_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    LastGroup_ = Groups_.back().get();
  }
  GroupRows_ = rows;
  NextInGroup_ = 0;
}

void TResultTable::RefuseSize(std::size_t size) {
  throw XQException("A value of " + std::to_string(size) + " bytes does not fit a cell");
}

void TResultTable::StoreBytes(std::size_t column, std::size_t row, const char* bytes,
                              std::size_t size) {
  const char* stored = bytes == nullptr ? nullptr : CopyBytes(std::string_view(bytes, size));
  const TLocation at = Locate(row);
  TValue* group = ValuesOf(GroupBlock(at.Group));
  group[column * at.Rows + at.Offset].Bytes = stored;
  LengthsOf(group, at.Rows)[Columns_[column].LengthSlot * at.Rows + at.Offset] =
      bytes == nullptr ? 0 : static_cast<std::uint32_t>(size);
}

void TResultTable::MarkNull(std::size_t column, std::size_t row) {
  std::vector<std::uint64_t>& nulls = Columns_[column].Nulls;
  const std::size_t word = row / 64;
  if (word >= nulls.size()) nulls.resize(word + 1);
  nulls[word] |= std::uint64_t{1} << (row % 64);
}

}  // namespace tamsora::data
