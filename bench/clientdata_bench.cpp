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
// Printed after the runs:
//   ratio XML load / bare parse                 goal at most 1.5
//   ratio XML load / binary load                goal at least 5
//   ratio dataset memory / binary packet size   goal at most 2 (the loaded store's bytes)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <pugixml.hpp>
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

void PrintRatio(const tamsora::bench::TMeanTimeReporter& reporter, const char* label,
                const std::string& top, const std::string& bottom, const char* goal) {
  if (const std::optional<double> ratio = reporter.Ratio(top, bottom)) {
    std::printf("ratio %-36s = %6.2f  (%s)\n", label, *ratio, goal);
  }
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
  benchmark::Shutdown();
  return 0;
}
