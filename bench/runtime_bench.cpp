// Benchmarks of the runtime's value layer. Every benchmark reports allocs_per_iter: the heap
// allocations per iteration, counted by the replaced global operator new of this binary.
//
//   BM_VariantNumbers      build, copy and read back Integer, Double and Currency variants
//                          (expected: 0 allocations — numbers are held inline)
//   BM_VariantFromText     convert a prebuilt String variant "12345" to Integer and Double
//                          (expected: 0 allocations)
//   BM_FormatInt           64-bit integer into a caller's buffer (expected: 0)
//   BM_IntToStr            64-bit integer to std::string, short result (expected: 0, SSO)
//   BM_FormatFloat         double in the general format into a caller's buffer (expected: 0)
//   BM_FloatToStr          double to std::string; arg 0: "3.14159" (expected: 0, SSO),
//                          arg 1: "0.333333333333333" (17 chars, 1 allocation for the string)
//   BM_StrToInt            parse "-123456789" (expected: 0)
//   BM_StrToFloat          parse "-12345.6789E-3" (expected: 0)
//   BM_FormatMessage       Format("List index out of bounds (%d)", {n}) (informational)
//   BM_AnsiToUtf8_1252     a 64-byte Latin-1 text from code page 1252 to UTF-8 (informational)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "runtime/code_page.h"
#include "runtime/text_conversion.h"
#include "tamsora/format.h"
#include "tamsora/variant.h"

namespace {

std::uint64_t gAllocations = 0;  // the benchmarks run on one thread

void* CountedAllocate(std::size_t size) {
  ++gAllocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using namespace tamsora;
using namespace tamsora::runtime;

// Counts the allocations made between construction and Report.
class AllocationScope {
 public:
  explicit AllocationScope(benchmark::State& state) : State_(state), Start_(gAllocations) {}
  ~AllocationScope() {
    State_.counters["allocs_per_iter"] = benchmark::Counter(
        static_cast<double>(gAllocations - Start_), benchmark::Counter::kAvgIterations);
  }
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

 private:
  benchmark::State& State_;
  std::uint64_t Start_;
};

void BM_VariantNumbers(benchmark::State& state) {
  std::int32_t n = 0;
  AllocationScope scope(state);
  for (auto _ : state) {
    const Variant integer(n++);
    const Variant real(2.5 * n);
    const Variant money(Currency::FromScaled(n));
    const Variant copy = real;
    benchmark::DoNotOptimize(integer.AsInteger() + copy.AsInteger());
    benchmark::DoNotOptimize(real.AsDouble() + money.AsDouble());
    benchmark::DoNotOptimize(integer.AsCurrency().Scaled);
  }
}
BENCHMARK(BM_VariantNumbers);

void BM_VariantFromText(benchmark::State& state) {
  const Variant text("12345");
  AllocationScope scope(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.AsInteger());
    benchmark::DoNotOptimize(text.AsDouble());
  }
}
BENCHMARK(BM_VariantFromText);

void BM_FormatInt(benchmark::State& state) {
  char buffer[kIntTextCapacity];
  std::int64_t n = -1234567890123;
  AllocationScope scope(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatInt(n++, buffer));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatInt);

void BM_IntToStr(benchmark::State& state) {
  std::int64_t n = -1234567890123;
  AllocationScope scope(state);
  for (auto _ : state) {
    const std::string text = IntToStr(n++);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_IntToStr);

void BM_FormatFloat(benchmark::State& state) {
  char buffer[kFloatTextCapacity];
  double value = 1.0 / 3.0;
  AllocationScope scope(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFloat(value, buffer));
    benchmark::ClobberMemory();
    value += 1e-3;
  }
}
BENCHMARK(BM_FormatFloat);

void BM_FloatToStr(benchmark::State& state) {
  const double value = state.range(0) == 0 ? 3.14159 : 1.0 / 3.0;
  AllocationScope scope(state);
  for (auto _ : state) {
    const std::string text = FloatToStr(value);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FloatToStr)->Arg(0)->Arg(1);

void BM_StrToInt(benchmark::State& state) {
  AllocationScope scope(state);
  for (auto _ : state) {
    std::int32_t value = 0;
    benchmark::DoNotOptimize(TryStrToInt("-123456789", value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_StrToInt);

void BM_StrToFloat(benchmark::State& state) {
  AllocationScope scope(state);
  for (auto _ : state) {
    double value = 0;
    benchmark::DoNotOptimize(TryStrToFloat("-12345.6789E-3", value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_StrToFloat);

void BM_FormatMessage(benchmark::State& state) {
  std::int32_t n = 0;
  AllocationScope scope(state);
  for (auto _ : state) {
    const std::string text = Format("List index out of bounds (%d)", {n++});
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatMessage);

void BM_AnsiToUtf8_1252(benchmark::State& state) {
  SetAnsiCodePage(1252);
  std::string text;
  for (int i = 0; i < 64; ++i) text.push_back(static_cast<char>(i % 2 == 0 ? 'a' + i % 26 : 0xE9));
  AllocationScope scope(state);
  for (auto _ : state) {
    const std::string converted = AnsiToUtf8(text);
    benchmark::DoNotOptimize(converted.data());
  }
}
BENCHMARK(BM_AnsiToUtf8_1252);

}  // namespace

BENCHMARK_MAIN();
