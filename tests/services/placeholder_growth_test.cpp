// The growth bound of nested placeholder expansion holds before the memory is taken: arguments
// whose expansions would pass the bound are refused with the heap of the expansion staying
// within a small multiple of the bound. The heap is counted by a replaced global operator new
// (bytes as requested, live and peak), which serves this whole test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "services/placeholder_expansion.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace {

std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};

// Each block carries its size in front, 16 bytes so that the block stays aligned.
struct alignas(16) TBlockHeader {
  std::size_t Size;
};

void* CountedAllocate(std::size_t size) {
  auto* header = static_cast<TBlockHeader*>(std::malloc(sizeof(TBlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->Size = size;
  const std::int64_t live =
      gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
      static_cast<std::int64_t>(size);
  std::int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return header + 1;
}

// The header sits right before every block this allocator hands out (see CountedAllocate); GCC,
// inlining a container's deallocation, reads the step back over it as an index before an array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
void CountedRelease(void* block) noexcept {
  if (block == nullptr) return;
  TBlockHeader* header = static_cast<TBlockHeader*>(block) - 1;
  gLiveBytes.fetch_sub(static_cast<std::int64_t>(header->Size), std::memory_order_relaxed);
  std::free(header);
}
#pragma GCC diagnostic pop

}  // namespace

// The replaced pair allocates with malloc and frees with free; GCC cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* block = CountedAllocate(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { CountedRelease(block); }
void operator delete(void* block, std::size_t) noexcept { CountedRelease(block); }
#pragma GCC diagnostic pop

namespace tamsora::services {
namespace {

using test::ThrowsWithPrefix;

// The highest heap (above what was live before) that body reaches.
template <class Body>
std::int64_t PeakHeapOf(const Body& body) {
  const std::int64_t before = gLiveBytes.load();
  gPeakBytes.store(before);
  body();
  return gPeakBytes.load() - before;
}

std::string Param(std::size_t index) { return "Param[" + std::to_string(index) + "]"; }

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct TGrowthCase {
  const char* Shape;
  std::string Template;
  std::vector<std::string> Texts;
};

std::vector<TGrowthCase> GrowthCases() {
  std::vector<TGrowthCase> cases;
  // One block of a value that names a large text 2,000 times.
  cases.push_back({"one block, many references",
                   "select '#{Param[0]}'",
                   {"#{" + Repeated(Param(1), 2000) + "}", std::string(10000, 'x')}});
  // Sixty values, each within the bound on its own, in one statement.
  constexpr std::size_t kValues = 60;
  TGrowthCase many{"many values, each within the bound", "select 1", {}};
  for (std::size_t i = 0; i < kValues; ++i) {
    many.Template += ", '#{" + Param(i) + "}'";
    many.Texts.push_back("#{" + Repeated(Param(kValues), 30) + "}");
  }
  many.Texts.emplace_back(10000, 'y');
  cases.push_back(std::move(many));
  return cases;
}

TEST(PlaceholderGrowth, BoundHoldsBeforeTheMemoryIsTaken) {
  for (const TGrowthCase& c : GrowthCases()) {
    std::size_t total = 0;
    for (const std::string& text : c.Texts) total += text.size();
    const std::size_t bound = kNestedGrowthFactor * total + kNestedGrowthSlack;
    const std::vector<TVarRec> args(c.Texts.begin(), c.Texts.end());
    ::testing::AssertionResult refused = ::testing::AssertionFailure();
    const std::int64_t peak = PeakHeapOf([&] {
      refused =
          ThrowsWithPrefix<XQException>([&] { (void)ExpandTemplate(c.Template, TArgs(args)); },
                                        "Placeholder expansion exceeds its growth bound");
    });
    EXPECT_TRUE(refused) << c.Shape;
    EXPECT_LE(peak, static_cast<std::int64_t>(4 * bound))
        << c.Shape << ": the bound is " << bound << " bytes";
  }
}

TEST(PlaceholderGrowth, ExpansionsWithinTheBoundAreWhole) {
  // Each of 10 values names a text of 100 bytes 10 times; one value names them all: 20,000
  // bytes of nested expansion, within the bound of about 22,000.
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < 10; ++i) {
    texts[0] += "#{" + Param(i + 1) + "}";
    texts.push_back("#{" + Repeated(Param(11), 10) + "}");
  }
  texts.emplace_back(100, 'z');
  const std::vector<TVarRec> args(texts.begin(), texts.end());
  EXPECT_EQ(ExpandTemplate("select '#{Param[0]}'", TArgs(args)),
            "select '" + std::string(10 * 10 * 100, 'z') + "'");
}

}  // namespace
}  // namespace tamsora::services
