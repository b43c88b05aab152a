#include "data/result_table.h"

namespace tamsora::data {

void TResultTable::AddGroup() {
  const std::size_t group = Groups_.size();
  const unsigned shift =
      group < kGrowingGroups ? kFirstGroupShift + static_cast<unsigned>(group) : kLastGroupShift;
  const std::size_t rows = std::size_t{1} << shift;
  Groups_.push_back(std::make_unique_for_overwrite<TValue[]>(rows * Columns_.size()));
  GroupRows_ = rows;
  NextInGroup_ = 0;
}

void TResultTable::MarkNull(std::size_t column, std::size_t row) {
  std::vector<std::uint64_t>& nulls = Columns_[column].Nulls;
  const std::size_t word = row / 64;
  if (word >= nulls.size()) nulls.resize(word + 1);
  nulls[word] |= std::uint64_t{1} << (row % 64);
}

}  // namespace tamsora::data
