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
// Applying changes:
//   BM_ApplyUpdates      ApplyUpdates of 100,000 changed rows (a third each updates, deletes and
//                        inserts, interleaved) to a SQLite table through the provider
//   BM_HandWrittenApply  the same statements, texts written by hand, with bound parameters on
//                        the provider's reused statements, in one transaction, each checked to
//                        change one row: the base
//
// Printed after the runs:
//   ratio ApplyUpdates / hand-written           goal at most 1.10
//   ratio XML load / bare parse                 goal at most 1.5
//   ratio XML load / binary load                goal at least 5
//   ratio dataset memory / binary packet size   goal at most 2 (the loaded store's bytes)
//   ratio index sort / std::sort of the values  goal at most 1.5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "clientdata/client_data_set.h"
#include "common/interfaced_object.h"
#include "mean_time_reporter.h"
#include "runtime/code_page.h"
#include "services/change_apply.h"
#include "sqlite/sqlite_data_provider.h"
#include "tamsora/statement_effect.h"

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
using tamsora::clientdata::TFieldType;  // not the data sets' one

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

// ---- Applying changes ----------------------------------------------------------------------

constexpr std::int32_t kApplyRows = 66666;  // in the table before the changes
constexpr std::int32_t kApplyThird = 33333;
constexpr std::int32_t kApplyInserts = 33334;

// A table of kApplyRows rows in a SQLite file of a fresh private directory, and the packet of a
// dataset that read it and then made 100,000 changes (XML: a change log this long passes the
// 64 KiB metadata of a binary packet).
class TApplyDatabase {
 public:
  TApplyDatabase() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tamsora_apply_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    Directory = pattern;
    auto* object = tamsora::common::NewObject<tamsora::sqlite::TSQLiteDataProvider>();
    Provider =
        tamsora::InterfacePtr<tamsora::IDataProvider>(static_cast<tamsora::IDataProvider*>(object));
    object->SetLibName(TAMSORA_SQLCIPHER_LIBRARY);
    object->SetDataBaseFile((Directory / "apply.db").string());
    Provider->SetActive(true);
    Reset();
    TClientDataSet d;
    d.AddFieldDef("id", tamsora::clientdata::TFieldType::ftInteger);
    d.AddFieldDef("name", tamsora::clientdata::TFieldType::ftString, 30);
    d.AddFieldDef("qty", tamsora::clientdata::TFieldType::ftInteger);
    d.CreateDataSet();
    for (std::int32_t id = 1; id <= kApplyRows; ++id) {
      d.Append();
      d.Field(0).SetAsInteger(id);
      d.Field(1).SetAsString(Name(id));
      d.Field(2).SetAsInteger(id);
      d.Post();
    }
    d.SetLogChanges(true);
    // Record k (1-based) is updated, the one kApplyThird after it deleted, and one appended.
    for (std::int32_t k = 1; k <= kApplyInserts; ++k) {
      if (k <= kApplyThird) {
        d.SetRecNo(k);
        d.Edit();
        d.Field(2).SetAsInteger(-k);
        d.Post();
        d.SetRecNo(k + kApplyThird - (k - 1));
        d.Delete();
      }
      d.Append();
      d.Field(0).SetAsInteger(100000 + k);
      d.Field(1).SetAsString(Name(100000 + k));
      d.Field(2).SetAsInteger(k);
      d.Post();
    }
    Packet = d.GetXMLData();
  }
  ~TApplyDatabase() {
    Provider = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
  }

  static std::string Name(std::int32_t id) { return "item " + std::to_string(id); }

  // The table as it was before the changes.
  void Reset() {
    Provider->ExecSQL("DROP TABLE IF EXISTS apply_bench");
    Provider->ExecSQL("CREATE TABLE apply_bench (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)");
    Provider->BeginTransaction();
    std::int32_t id = 0;
    std::string name;
    const std::vector<tamsora::TVarRec> arguments{tamsora::TVarRec(id), tamsora::TVarRec(name),
                                                  tamsora::TVarRec(id)};
    for (id = 1; id <= kApplyRows; ++id) {
      name = Name(id);
      const std::vector<tamsora::TVarRec> row{id, name, id};
      Provider->ExecSQL("INSERT INTO apply_bench VALUES (?, ?, ?)", row);
    }
    Provider->CommitTransaction();
  }

  std::filesystem::path Directory;
  tamsora::InterfacePtr<tamsora::IDataProvider> Provider;
  std::string Packet;
};

TApplyDatabase& ApplyDatabase() {
  static TApplyDatabase database;
  return database;
}

void BM_ApplyUpdates(benchmark::State& state) {
  TApplyDatabase& db = ApplyDatabase();
  // The dataset of an iteration is freed in the next one's pause: freeing it is no part of
  // applying.
  std::optional<TClientDataSet> d;
  for (auto _ : state) {
    state.PauseTiming();
    db.Reset();
    d.emplace();
    d->SetXMLData(db.Packet);
    state.ResumeTiming();
    const tamsora::services::TApplyReport report =
        tamsora::services::ApplyUpdates(*d, *db.Provider, "apply_bench", 0);
    if (report.Applied != 100000 || !report.Errors.empty()) {
      state.SkipWithError("the apply failed");
      return;
    }
  }
}
BENCHMARK(BM_ApplyUpdates)->Unit(benchmark::kMillisecond);

void BM_HandWrittenApply(benchmark::State& state) {
  TApplyDatabase& db = ApplyDatabase();
  void* answer = nullptr;
  (void)db.Provider->QueryInterface(tamsora::IStatementEffect::IID, &answer);
  auto effect = tamsora::InterfacePtr<tamsora::IStatementEffect>::Adopt(
      static_cast<tamsora::IStatementEffect*>(answer));
  const std::string update =
      "UPDATE \"apply_bench\" SET \"qty\" = ? WHERE \"id\" = ? AND \"name\" = ? AND \"qty\" = ?";
  const std::string remove =
      "DELETE FROM \"apply_bench\" WHERE \"id\" = ? AND \"name\" = ? AND \"qty\" = ?";
  const std::string insert =
      "INSERT INTO \"apply_bench\" (\"id\", \"name\", \"qty\") VALUES (?, ?, ?)";
  const auto expectOne = [&](std::int64_t rows) {
    if (rows != 1) state.SkipWithError("a statement missed its row");
  };
  for (auto _ : state) {
    state.PauseTiming();
    db.Reset();
    state.ResumeTiming();
    db.Provider->BeginTransaction();
    for (std::int32_t k = 1; k <= kApplyInserts; ++k) {
      if (k <= kApplyThird) {
        const std::int32_t deleted = k + kApplyThird;
        const std::string name = TApplyDatabase::Name(k);
        const std::string deletedName = TApplyDatabase::Name(deleted);
        expectOne(effect->ExecSQLRowsAffected(update, {-k, k, name, k}, nullptr));
        expectOne(effect->ExecSQLRowsAffected(remove, {deleted, deletedName, deleted}, nullptr));
      }
      const std::int32_t id = 100000 + k;
      const std::string name = TApplyDatabase::Name(id);
      expectOne(effect->ExecSQLRowsAffected(insert, {id, name, k}, nullptr));
    }
    db.Provider->CommitTransaction();
  }
}
BENCHMARK(BM_HandWrittenApply)->Unit(benchmark::kMillisecond);

// ---- end of applying changes --------------------------------------------------------------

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
  PrintRatio(reporter, "ApplyUpdates / hand-written", "BM_ApplyUpdates", "BM_HandWrittenApply",
             "goal <= 1.10");
  PrintRatio(reporter, "XML load / bare parse", "BM_XmlLoad", "BM_PugixmlDomParse", "goal <= 1.5");
  PrintRatio(reporter, "XML load / binary load", "BM_XmlLoad", "BM_BinaryLoad", "goal >= 5");
  std::printf(
      "ratio %-36s = %6.2f  (goal <= 2)\n", "dataset memory / binary packet size",
      static_cast<double>(packets.DataSetBytes) / static_cast<double>(packets.Binary.size()));
  PrintSortRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
