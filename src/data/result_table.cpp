#include "data/result_table.h"

#include <string>

#include "data/group_block_pool.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {

void TResultTable::AddColumn(TStorage storage) {
  const bool bytes = storage == TStorage::Text || storage == TStorage::Blob;
  Columns_.push_back({storage, bytes ? ByteColumns_ : 0, {}});
  if (bytes) ++ByteColumns_;
}

void TResultTable::AddGroup() {
  const std::size_t group = RowCount_ == 0 ? 0 : Groups_.size() + 1;
  const std::size_t rows = RowsOfGroup(group);
  const std::size_t bytes = GroupBytes(rows);
  if (group == 0) {
    if (bytes <= kInlineGroupBytes) {
      FirstGroup_ = InlineGroup_;
    } else {
      OwnFirstGroup_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
      FirstGroup_ = OwnFirstGroup_.get();
    }
    LastGroup_ = FirstGroup_;
  } else {
    // A full group's block may come from the pool, which the table gives it back to.
    Groups_.push_back(rows == kFullGroupRows ? TakeGroupBlock(bytes)
                                             : std::make_unique_for_overwrite<std::byte[]>(bytes));
    LastGroup_ = Groups_.back().get();
  }
  GroupRows_ = rows;
  NextInGroup_ = 0;
}

TResultTable::~TResultTable() {
  for (std::size_t at = 0; at < Groups_.size(); ++at) {
    if (RowsOfGroup(at + 1) == kFullGroupRows) {
      GiveGroupBlock(std::move(Groups_[at]), GroupBytes(kFullGroupRows));
    }
  }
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
