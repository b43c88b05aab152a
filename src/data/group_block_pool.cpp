#include "data/group_block_pool.h"

#include <atomic>
#include <iterator>
#include <utility>
#include <vector>

#include "common/xq_lock.h"
#include "tamsora/thread_annotations.h"

namespace tamsora::data {

namespace {

struct TKeptBlock {
  TGroupBlock Block;
  std::size_t Size;
};

// The most blocks kept: so many, that room for them is made once and keeping one never
// allocates.
constexpr std::size_t kMostBlocks = 256;

// Set when the pool goes (the process ends or the module is unloaded); a table released later
// frees its blocks itself. Constant-initialised and trivially destroyed, so it can be read then.
constinit std::atomic<bool> gPoolGone{false};

struct TPool {
  TPool() { Blocks.reserve(kMostBlocks); }
  ~TPool() { gPoolGone.store(true, std::memory_order_release); }
  TPool(const TPool&) = delete;
  TPool& operator=(const TPool&) = delete;

  common::TXQLock Lock;
  std::vector<TKeptBlock> Blocks TAMSORA_GUARDED_BY(Lock);  // the oldest first
  std::size_t Bytes TAMSORA_GUARDED_BY(Lock) = 0;
};

// Made by the first TakeGroupBlock (which may throw), before any block can be given; freed with
// its blocks when the process ends or the module is unloaded.
TPool& Pool() {
  static TPool pool;
  return pool;
}

[[nodiscard]] bool PoolGone() noexcept { return gPoolGone.load(std::memory_order_acquire); }

}  // namespace

TGroupBlock TakeGroupBlock(std::size_t size) {
  if (PoolGone()) return std::make_unique_for_overwrite<std::byte[]>(size);
  TPool& pool = Pool();
  {
    common::TXQLockGuard guard(pool.Lock);
    // The newest first: its pages are the likeliest still in the caches.
    for (auto kept = pool.Blocks.rbegin(); kept != pool.Blocks.rend(); ++kept) {
      if (kept->Size != size) continue;
      TGroupBlock block = std::move(kept->Block);
      pool.Bytes -= size;
      pool.Blocks.erase(std::next(kept).base());
      return block;
    }
  }
  return std::make_unique_for_overwrite<std::byte[]>(size);
}

void GiveGroupBlock(TGroupBlock block, std::size_t size) noexcept {
  if (size > kPoolBytes || PoolGone()) return;
  TPool& pool = Pool();
  common::TXQLockGuard guard(pool.Lock);
  auto kept = pool.Blocks.begin();
  std::size_t bytes = pool.Bytes;
  while (bytes + size > kPoolBytes || pool.Blocks.end() - kept == kMostBlocks) {
    bytes -= kept->Size;
    ++kept;
  }
  // The pushed-out blocks are freed here, the rest move to the front.
  pool.Blocks.erase(pool.Blocks.begin(), kept);
  pool.Blocks.push_back({std::move(block), size});
  pool.Bytes = bytes + size;
}

std::size_t KeptGroupBytes() {
  if (PoolGone()) return 0;
  TPool& pool = Pool();
  common::TXQLockGuard guard(pool.Lock);
  return pool.Bytes;
}

}  // namespace tamsora::data
