#include "data/group_block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/result_table.h"

namespace tamsora::data {
namespace {

// Fills a table of an integer and a text column with rows rows: row r holds r * sign and the
// text of that number.
void Fill(TResultTable& table, std::int64_t rows, std::int64_t sign) {
  table.AddColumn(TStorage::Integer);
  table.AddColumn(TStorage::Text);
  for (std::int64_t r = 0; r < rows; ++r) {
    const TResultTable::TNewRow row = table.AppendRow();
    row[0].Integer = r * sign;
    const std::string text = std::to_string(r * sign);
    row.SetBytes(1, table.CopyBytes(text), static_cast<std::uint32_t>(text.size()));
  }
}

TEST(GroupBlockPool, ATableAfterAnotherReusesItsFullGroupsAndReadsOnlyItsOwnValues) {
  constexpr std::int64_t kRows = 20000;  // the growing groups and several full ones
  {
    TResultTable first;
    Fill(first, kRows, 1);
  }
  const std::size_t kept = KeptGroupBytes();
  EXPECT_GT(kept, 0U);
  TResultTable second;
  Fill(second, kRows, -1);
  EXPECT_LT(KeptGroupBytes(), kept);  // the second table took the first one's blocks
  TResultTable third;                 // beside the second: gets blocks of its own
  Fill(third, kRows, 3);
  for (std::int64_t r = 0; r < kRows; ++r) {
    ASSERT_EQ(second.At(0, static_cast<std::size_t>(r)).Integer, -r) << r;
    ASSERT_EQ(second.Bytes(1, static_cast<std::size_t>(r)), std::to_string(-r)) << r;
    ASSERT_EQ(third.At(0, static_cast<std::size_t>(r)).Integer, 3 * r) << r;
  }
}

TEST(GroupBlockPool, KeepsAtMostItsBoundAndTheNewestBlocks) {
  constexpr std::size_t kSize = 256 * 1024;
  constexpr std::size_t kBlocks = kPoolBytes / kSize + 4;
  std::vector<TGroupBlock> blocks;
  std::vector<const std::byte*> given;
  for (std::size_t i = 0; i < kBlocks; ++i) blocks.push_back(TakeGroupBlock(kSize));
  for (TGroupBlock& block : blocks) {
    given.push_back(block.get());
    GiveGroupBlock(std::move(block), kSize);
    EXPECT_LE(KeptGroupBytes(), kPoolBytes);
  }
  EXPECT_EQ(KeptGroupBytes(), kPoolBytes);
  // The newest given comes back first; a block larger than the pool is never kept.
  const TGroupBlock again = TakeGroupBlock(kSize);
  EXPECT_EQ(again.get(), given.back());
  GiveGroupBlock(TakeGroupBlock(kPoolBytes + 1), kPoolBytes + 1);
  EXPECT_EQ(KeptGroupBytes(), kPoolBytes - kSize);
}

}  // namespace
}  // namespace tamsora::data
