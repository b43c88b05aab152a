/*
 * Provides two malloc-backed memory managers that count their calls, and reads the counts back by
 * the manager's address.
 */
#include "tamsora/hostkit/memory.h"

#include <atomic>
#include <cstdlib>

namespace tamsora::hostkit {

namespace {

struct TCounters {
  std::atomic<std::uint64_t> Allocations{0};
  std::atomic<std::uint64_t> Releases{0};
  std::atomic<std::uint64_t> Resizes{0};
};

// Each Which value gets its own Counters and kManager, keeping the two tallies apart.
template <int Which>
struct TCountingManager {
  static inline constinit TCounters Counters;
  static void* Allocate(std::size_t size) {
    // Counted before malloc runs, so a failed allocation counts too.
    Counters.Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
  }
  static void Release(void* block) {
    Counters.Releases.fetch_add(1, std::memory_order_relaxed);
    std::free(block);
  }
  static void* Resize(void* block, std::size_t size) {
    // Resize(nullptr, 16) then Release leaves 0 allocations, 1 release, 1 resize.
    Counters.Resizes.fetch_add(1, std::memory_order_relaxed);
    return std::realloc(block, size);
  }
  static constexpr THostMemoryManager kManager{&Allocate, &Release, &Resize};
};

using TGeneral = TCountingManager<0>;
using TModule = TCountingManager<1>;

// Three separate loads: concurrent calls can land between them.
TMemoryCounts Snapshot(const TCounters& counters) {
  return {counters.Allocations.load(), counters.Releases.load(), counters.Resizes.load()};
}

}  // namespace

const THostMemoryManager& GeneralMemoryManager() { return TGeneral::kManager; }
const THostMemoryManager& ModuleMemoryManager() { return TModule::kManager; }

TMemoryCounts MemoryCountsOf(const THostMemoryManager& manager) {
  // Matches by address, so a copied manager falls through to the empty result.
  if (&manager == &TGeneral::kManager) return Snapshot(TGeneral::Counters);
  if (&manager == &TModule::kManager) return Snapshot(TModule::Counters);
  return {};
}

}  // namespace tamsora::hostkit
