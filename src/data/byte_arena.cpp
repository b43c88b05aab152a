/*
 * Serves the requests that the arena's remaining free bytes cannot hold.
 */
#include "data/byte_arena.h"

namespace tamsora::data {

namespace {

constexpr std::size_t kLargestBlock = std::size_t{256} * 1024;

}  // namespace

char* TByteArena::TakeFromNewBlock(std::size_t size) {
  // Next_ and Free_ stay untouched, so the current block goes on serving: with NextBlock_ 1024,
  // 300 bytes go alone, 256 do not.
  if (size > NextBlock_ / 4) {
    Blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    return Blocks_.back().get();
  }
  Blocks_.push_back(std::make_unique_for_overwrite<char[]>(NextBlock_));
  Next_ = Blocks_.back().get() + size;
  Free_ = NextBlock_ - size;
  if (NextBlock_ < kLargestBlock) NextBlock_ *= 2;
  return Blocks_.back().get();
}

}  // namespace tamsora::data
