// Foundation benchmarks.
//
//   BM_HashListFind/N    lookup by key in a TStringKeyHashList (ASCII case ignored) holding N
//                        keys, half of the probes in another letter case.
//   BM_StdMapFind/N      the same probes in a std::unordered_map with the same hash (h*33+c over
//                        ASCII-folded bytes) and the same ASCII-case-insensitive equality.
//   BM_FindNoCase/N      FindNoCase of a 6-byte pattern at the end of an N-byte text.
//   BM_NaiveFind/N       the same search by upper-casing copies of both texts (through the same
//                        table) and std::string::find.
//
// After the runs it prints the ratios HashListFind/StdMapFind (goal: at most 1.2) and
// FindNoCase/NaiveFind for each N (from the medians when repetitions are asked for).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/hash_list.h"
#include "common/string_utils.h"

namespace {

using tamsora::common::AsciiUpper;

struct AsciiHash {
  std::size_t operator()(const std::string& key) const noexcept {
    std::uint32_t hash = 0;
    for (char c : key) hash = hash * 33 + AsciiUpper(c);
    return hash;
  }
};
struct AsciiEqual {
  bool operator()(const std::string& a, const std::string& b) const noexcept {
    return tamsora::common::TextEqualsNoCase(a, b);
  }
};

std::vector<std::string> Keys(std::int64_t count) {
  std::vector<std::string> keys;
  for (std::int64_t i = 0; i < count; ++i) keys.push_back("Field_" + std::to_string(i * 7919));
  return keys;
}

// The keys in probe order, every second one upper-cased.
std::vector<std::string> Probes(const std::vector<std::string>& keys) {
  std::vector<std::string> probes;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string probe = keys[(i * 104729) % keys.size()];
    if (i % 2 == 1) {
      for (char& c : probe) c = static_cast<char>(AsciiUpper(c));
    }
    probes.push_back(probe);
  }
  return probes;
}

void BM_HashListFind(benchmark::State& state) {
  const std::vector<std::string> keys = Keys(state.range(0));
  const std::vector<std::string> probes = Probes(keys);
  tamsora::common::TStringKeyHashList list(97);
  std::int32_t index = -1;
  for (const std::string& key : keys) list.Add(key, nullptr, index);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.Find(std::string_view(probes[next])));
    if (++next == probes.size()) next = 0;
  }
}

void BM_StdMapFind(benchmark::State& state) {
  const std::vector<std::string> keys = Keys(state.range(0));
  const std::vector<std::string> probes = Probes(keys);
  std::unordered_map<std::string, void*, AsciiHash, AsciiEqual> map;
  for (const std::string& key : keys) map.emplace(key, nullptr);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(probes[next]));
    if (++next == probes.size()) next = 0;
  }
}

std::string SearchText(std::int64_t length) {
  std::string text = "select a, b, c from t where ";
  while (static_cast<std::int64_t>(text.size()) < length - 16) text += "x = #{y} and ";
  text.resize(static_cast<std::size_t>(length - 8));
  return text + "Param[z]";
}

void BM_FindNoCase(benchmark::State& state) {
  const std::string text = SearchText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tamsora::common::FindNoCase("param[", text, 1));
}

void BM_NaiveFind(benchmark::State& state) {
  const std::string text = SearchText(state.range(0));
  const auto& upper = tamsora::common::CodePageUpperTable().Upper;
  const auto upperCopy = [&upper](const std::string& source) {
    std::string copy(source);
    for (char& c : copy) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    return copy;
  };
  for (auto _ : state) {
    const std::size_t found = upperCopy(text).find(upperCopy("param["));
    benchmark::DoNotOptimize(found);
  }
}

// Each pair runs back to back, so both sides of a ratio meet the same machine state.
BENCHMARK(BM_StdMapFind)->Arg(10);
BENCHMARK(BM_HashListFind)->Arg(10);
BENCHMARK(BM_StdMapFind)->Arg(1000);
BENCHMARK(BM_HashListFind)->Arg(1000);
BENCHMARK(BM_StdMapFind)->Arg(100000);
BENCHMARK(BM_HashListFind)->Arg(100000);
BENCHMARK(BM_NaiveFind)->Arg(64);
BENCHMARK(BM_FindNoCase)->Arg(64);
BENCHMARK(BM_NaiveFind)->Arg(4096);
BENCHMARK(BM_FindNoCase)->Arg(4096);

// Keeps each run's time per iteration for the ratio summary.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        Medians.insert(name);  // with repetitions the median stands for the benchmark
      } else if (Medians.count(name) != 0) {
        continue;
      }
      Times[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
  std::set<std::string> Medians;
};

void PrintRatio(const TRatioReporter& reporter, const std::string& numerator,
                const std::string& denominator) {
  const auto top = reporter.Times.find(numerator);
  const auto bottom = reporter.Times.find(denominator);
  if (top == reporter.Times.end() || bottom == reporter.Times.end() || bottom->second <= 0) return;
  std::printf("ratio %-24s / %-24s = %.2f\n", numerator.c_str(), denominator.c_str(),
              top->second / bottom->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"10", "1000", "100000"}) {
    PrintRatio(reporter, std::string("BM_HashListFind/") + n, std::string("BM_StdMapFind/") + n);
  }
  for (const char* n : {"64", "4096"}) {
    PrintRatio(reporter, std::string("BM_FindNoCase/") + n, std::string("BM_NaiveFind/") + n);
  }
  benchmark::Shutdown();
  return 0;
}
