// Benchmarks of the client dataset's data packets over one packet of 100,000 rows and 8 mixed
// fields (i4, string, r8, fixed, dateTime, boolean, i8, memo). Each benchmark reports rows/s and
// peak_heap_MB: the highest heap use above the start of an iteration, counted by the replaced
// global operator new of this binary. Every iteration builds and frees its result, so each
// contender also pays for faulting in the memory it touches afresh (glibc hands freed memory at
// the top of the heap back to the system between iterations).
//
//   BM_PugixmlDomParse   the XML packet parsed into a pugixml DOM alone (default flags): the base
//   BM_XmlLoad           SetXMLData of the XML packet into a client dataset
//   BM_XmlSave           GetXMLData of the loaded dataset
//   BM_BinaryLoad        SetData of the binary packet
//   BM_BinarySave        GetData of the loaded dataset
//
// Index order and search, over 1,000,000 records whose one text field holds random words of 8
// to 16 lower-case letters:
//   BM_StdSortStrings    std::sort of a std::vector<std::string> of the same values: the base
//   BM_IndexSort         SetIndexFieldNames on that field (the records ordered by reference)
//   BM_LocateOnIndex     Locate of a present value on the index, at 2^14 to 2^20 records;
//                        Google Benchmark fits it to lg N (BigO, with the fit's RMS)
//   BM_LocateWithoutIndex the same search reading the records in order, at 2^14 to 2^18: the
//                        contrast, fitted to N
//
// Printed after the runs:
//   ratio XML load / bare parse                 goal at most 1.5
//   ratio XML load / binary load                goal at least 5
//   ratio dataset memory / binary packet size   goal at most 2 (the loaded store's bytes)
//   ratio index sort / std::sort of the values  goal at most 1.5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "clientdata/client_data_set.h"
#include "mean_time_reporter.h"
#include "runtime/code_page.h"

namespace {

// Heap accounting of this single-threaded binary: each block carries its size in front.
constexpr std::size_t kHeader = 16;
std::size_t gInUse = 0;
std::size_t gPeak = 0;

void* TrackedAllocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  gInUse += size;
  if (gInUse > gPeak) gPeak = gInUse;
  return block + kHeader;
}

void TrackedFree(void* pointer) noexcept {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
  gInUse -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return TrackedAllocate(size); }
void* operator new[](std::size_t size) { return TrackedAllocate(size); }
void operator delete(void* block) noexcept { TrackedFree(block); }
void operator delete[](void* block) noexcept { TrackedFree(block); }
void operator delete(void* block, std::size_t) noexcept { TrackedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { TrackedFree(block); }

namespace {

using namespace tamsora;
using namespace tamsora::clientdata;

constexpr std::int32_t kRows = 100000;

// pugixml allocates through its own hooks: route them through the accounting too.
void* PugiAllocate(std::size_t size) { return TrackedAllocate(size); }
void PugiFree(void* pointer) { TrackedFree(pointer); }

struct TPackets {
  std::string Xml;
  std::vector<std::uint8_t> Binary;
  std::size_t DataSetBytes = 0;
};

const TPackets& Packets() {
  static const TPackets packets = [] {
    runtime::SetAnsiCodePage(runtime::kCodePageUtf8);
    pugi::set_memory_management_functions(&PugiAllocate, &PugiFree);
    TClientDataSet d;
    d.AddFieldDef("Id", TFieldType::ftInteger);
    d.AddFieldDef("Name", TFieldType::ftString, 30);
    d.AddFieldDef("Amount", TFieldType::ftFloat);
    d.AddFieldDef("Price", TFieldType::ftBCD, 10);
    d.FieldDefs().back().Decimals = 2;
    d.AddFieldDef("Created", TFieldType::ftDateTime);
    d.AddFieldDef("Active", TFieldType::ftBoolean);
    d.AddFieldDef("Code", TFieldType::ftLargeint);
    d.AddFieldDef("Note", TFieldType::ftMemo);
    d.CreateDataSet();
    for (std::int32_t i = 0; i < kRows; ++i) {
      d.Append();
      d.Field(0).SetAsInteger(i);
      d.Field(1).SetAsString("Customer " + std::to_string(i * 7919 % 100000));
      d.Field(2).SetAsFloat(i * 0.25);
      d.Field(3).SetAsString(std::to_string(i % 5000) + ".50");
      d.Field(4).SetAsDateTime(TDateTime(45000.0 + i / 1440.0));
      d.Field(5).SetAsBoolean(i % 3 == 0);
      d.Field(6).SetAsLargeInt(std::int64_t{1} << 40 | i);
      if (i % 4 == 0) d.Field(7).SetAsString("note & remark <" + std::to_string(i) + ">");
      d.Post();
    }
    TPackets result{d.GetXMLData(), d.GetData(), 0};
    TClientDataSet loaded;
    loaded.SetData(result.Binary);
    result.DataSetBytes = loaded.MemoryUsage();
    return result;
  }();
  return packets;
}

// Sets the rows/s and peak_heap_MB counters of a benchmark.
class THeapScope {
 public:
  explicit THeapScope(benchmark::State& state) : State_(state) {}
  void StartIteration() {
    Base_ = gInUse;
    gPeak = gInUse;
  }
  void EndIteration() {
    if (gPeak - Base_ > Peak_) Peak_ = gPeak - Base_;
  }
  ~THeapScope() {
    State_.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(State_.iterations()),
                           benchmark::Counter::kIsRate);
    State_.counters["peak_heap_MB"] = static_cast<double>(Peak_) / 1048576.0;
  }
  THeapScope(const THeapScope&) = delete;
  THeapScope& operator=(const THeapScope&) = delete;

 private:
  benchmark::State& State_;
  std::size_t Base_ = 0;
  std::size_t Peak_ = 0;
};

void BM_PugixmlDomParse(benchmark::State& state) {
  const std::string& xml = Packets().Xml;
  THeapScope heap(state);
  for (auto _ : state) {
    heap.StartIteration();
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size());
    benchmark::DoNotOptimize(result.status);
    heap.EndIteration();
  }
}
BENCHMARK(BM_PugixmlDomParse)->Unit(benchmark::kMillisecond);

void BM_XmlLoad(benchmark::State& state) {
  const std::string& xml = Packets().Xml;
  THeapScope heap(state);
  for (auto _ : state) {
    heap.StartIteration();
    TClientDataSet d;
    d.SetXMLData(xml);
    benchmark::DoNotOptimize(d.RecordCount());
    heap.EndIteration();
  }
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond);

void BM_XmlSave(benchmark::State& state) {
  TClientDataSet d;
  d.SetData(Packets().Binary);
  THeapScope heap(state);
  for (auto _ : state) {
    heap.StartIteration();
    const std::string xml = d.GetXMLData();
    benchmark::DoNotOptimize(xml.size());
    heap.EndIteration();
  }
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond);

void BM_BinaryLoad(benchmark::State& state) {
  const std::vector<std::uint8_t>& binary = Packets().Binary;
  THeapScope heap(state);
  for (auto _ : state) {
    heap.StartIteration();
    TClientDataSet d;
    d.SetData(binary);
    benchmark::DoNotOptimize(d.RecordCount());
    heap.EndIteration();
  }
}
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond);

void BM_BinarySave(benchmark::State& state) {
  TClientDataSet d;
  d.SetData(Packets().Binary);
  THeapScope heap(state);
  for (auto _ : state) {
    heap.StartIteration();
    const std::vector<std::uint8_t> packet = d.GetData();
    benchmark::DoNotOptimize(packet.size());
    heap.EndIteration();
  }
}
BENCHMARK(BM_BinarySave)->Unit(benchmark::kMillisecond);

// ---- Index order and search ----

constexpr std::int32_t kSortRows = 1000000;

// count random words of 8 to 16 lower-case letters, the same on every run.
std::vector<std::string> RandomWords(std::int32_t count) {
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> length(8, 16);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::string word(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : word) c = static_cast<char>(letter(random));
    words.push_back(std::move(word));
  }
  return words;
}

// A dataset of Id and Name with one record per word, in the words' order.
std::unique_ptr<TClientDataSet> WordDataSet(const std::vector<std::string>& words) {
  auto d = std::make_unique<TClientDataSet>();
  d->AddFieldDef("Id", TFieldType::ftInteger);
  d->AddFieldDef("Name", TFieldType::ftString, 16);
  d->CreateDataSet();
  for (std::size_t i = 0; i < words.size(); ++i) {
    d->Append();
    d->Field(0).SetAsInteger(static_cast<std::int32_t>(i));
    d->Field(1).SetAsString(words[i]);
    d->Post();
  }
  return d;
}

const std::vector<std::string>& SortWords() {
  static const std::vector<std::string> words = RandomWords(kSortRows);
  return words;
}

void BM_StdSortStrings(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> values = SortWords();
    state.ResumeTiming();
    std::sort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kSortRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StdSortStrings)->Unit(benchmark::kMillisecond);

void BM_IndexSort(benchmark::State& state) {
  const std::unique_ptr<TClientDataSet> d = WordDataSet(SortWords());
  const std::string smallest = *std::min_element(SortWords().begin(), SortWords().end());
  for (auto _ : state) {
    d->SetIndexFieldNames("Name");
    state.PauseTiming();
    d->First();
    if (d->FieldByName("Name").GetAsString() != smallest) state.SkipWithError("not in order");
    d->SetIndexFieldNames("");
    state.ResumeTiming();
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kSortRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexSort)->Unit(benchmark::kMillisecond);

// Locates present values, in a spread order, among state.range(0) records; index names the
// dataset's index ("" for none).
void RunLocates(benchmark::State& state, const char* index) {
  const std::vector<std::string> words = RandomWords(static_cast<std::int32_t>(state.range(0)));
  const std::unique_ptr<TClientDataSet> d = WordDataSet(words);
  d->SetIndexFieldNames(index);
  std::vector<Variant> key(1);
  std::size_t next = 0;
  for (auto _ : state) {
    key[0] = Variant(words[next]);
    next = (next + 7919) % words.size();
    if (!d->Locate("Name", key)) state.SkipWithError("a present value was not found");
  }
  state.SetComplexityN(state.range(0));
}

void BM_LocateOnIndex(benchmark::State& state) { RunLocates(state, "Name"); }
BENCHMARK(BM_LocateOnIndex)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oLogN);

// The same search without an index, which reads the records in order: the contrast.
void BM_LocateWithoutIndex(benchmark::State& state) { RunLocates(state, ""); }
BENCHMARK(BM_LocateWithoutIndex)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void PrintSortRatios(const tamsora::bench::TMeanTimeReporter& reporter);

// ---- end of index order and search ----

void PrintRatio(const tamsora::bench::TMeanTimeReporter& reporter, const char* label,
                const std::string& top, const std::string& bottom, const char* goal) {
  if (const std::optional<double> ratio = reporter.Ratio(top, bottom)) {
    std::printf("ratio %-36s = %6.2f  (%s)\n", label, *ratio, goal);
  }
}

void PrintSortRatios(const tamsora::bench::TMeanTimeReporter& reporter) {
  PrintRatio(reporter, "index sort / std::sort of the values", "BM_IndexSort", "BM_StdSortStrings",
             "goal <= 1.5");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const TPackets& packets = Packets();
  std::printf("packet: %d rows, XML %zu bytes, binary %zu bytes\n", kRows, packets.Xml.size(),
              packets.Binary.size());
  tamsora::bench::TMeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatio(reporter, "XML load / bare parse", "BM_XmlLoad", "BM_PugixmlDomParse", "goal <= 1.5");
  PrintRatio(reporter, "XML load / binary load", "BM_XmlLoad", "BM_BinaryLoad", "goal >= 5");
  std::printf(
      "ratio %-36s = %6.2f  (goal <= 2)\n", "dataset memory / binary packet size",
      static_cast<double>(packets.DataSetBytes) / static_cast<double>(packets.Binary.size()));
  PrintSortRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
