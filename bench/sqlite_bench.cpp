// Benchmarks of query execution through the SQLite provider against raw loops on the same
// library (bound with the provider's own binding table, connections opened the same way), in one
// process and one run. The file builds two programs:
//   sqlite_bench         the provider linked in (its static library), heap counted by a
//                        replaced global operator new (bytes as requested);
//   sqlite_hosted_bench  (TAMSORA_BENCH_HOSTED) the real module loaded by a hostkit host and
//                        configured by JSON, walked through IDataProvider/IDataSet/IField; the
//                        module's heap counted by the host's memory manager (bytes as the
//                        manager hands them out, each block's 16-byte tag included).
//
// The process runs under the C.UTF-8 locale, so the module's code page is UTF-8 and texts pass
// without conversion, as in the raw loops.
//
// Workloads (the database is built once, in a temporary directory):
//   Large       W1: select * of 100,000 rows x 6 columns (INTEGER id, TEXT of 16 characters,
//               INTEGER, REAL, TEXT of 40 characters, INTEGER), materialised and walked
//   Paged       W2: the same query paged to 20 rows at offset 50,000 (the provider's paged text)
//   Point       W4: 10,000 point queries by id, each its own literal statement text
//   PointBound  W4 with the id bound: one text "... where id = ?" run 10,000 times
//   Insert      100,000 INSERTs of (integer, text, real) in one transaction, bound parameters
//
// Functions (one iteration = the whole workload):
//   BM_RawArena_<W>      (a) prepare, step and copy every cell into one flat arena, then walk
//                        the arena reading every value as the interface hands it out (32-bit
//                        integers, doubles, texts as std::string); PointBound and Insert reuse
//                        one prepared statement (bind, step, reset)
//   BM_RawFreshArena_Large  (a') as (a) with a new arena for every query (its memory is fresh,
//                        as a result's is), so the cost of first touching new pages shows
//   BM_RawPerCell_Large  (b) the same loop with one heap block per cell, in a pointer list
//   BM_OpenSQL_<W>       (c) IDataProvider::OpenSQL (ExecSQL for Insert) of the same work, the
//                        result walked through IField like (a)
//   allocs_per_insert    counter of both Insert functions: heap allocations per INSERT (the
//                        engine's own allocations are not counted)
//   BM_Interleaved_Point (a) and (c) of Point alternating query by query, each timed on its
//                        own (interleaved.h); counters raw_us and provider_us per query
//   BM_WalkNumbers_Large the walk over the integer and float columns of an opened result only;
//                        counter allocs_per_value = heap allocations per value read (goal: 0)
// Counters of BM_RawArena_Large, BM_RawPerCell_Large and BM_OpenSQL_Large: heap_bytes_per_cell,
// the heap the materialised result holds divided by its 600,000 cells (the module's counted; the
// raw loops' worked out from their blocks: the arena's capacity, the blocks and their list).
//
// After the run the program prints, per workload, the ratio (c)/(a) of the mean times (and for
// Point~ the interleaved ratio: steadier, but the raw loop then shares the heap and the caches
// with the module, so the W4 goal stands on Point) and the heap bytes per cell side by side,
// and (unless run in smoke mode, --benchmark_min_time below 0.1) the peak heap of materialising
// 1,000,000 rows through the raw arena loop and OpenSQL.
// Goals: W1 <= 1.10, W2 <= 1.05, W4 <= 1.05, Insert <= 1.10, <= 40 heap bytes per cell, peak at
// 1M rows <= raw arena + 10 %. Within one build the ratios repeat to about 2 %; between builds
// the placement of the module's code alone moves W1 and Insert by up to 8 %, so compare changes
// by instruction counts (callgrind) as well as by these times. W1's result is fresh memory at
// every query: the C library hands the freed pages back to the system and the next result
// faults them in again (about 3 % of W1 on the machine this was written on), which the reused
// raw arena never pays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data_set_walk.h"
#include "interleaved.h"
#include "mean_time_reporter.h"
#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_query.h"
#include "tamsora/data_provider.h"
#include "tamsora/data_set.h"

#ifdef TAMSORA_BENCH_HOSTED
#include "tamsora/hostkit/host.h"
#else
#include "common/interfaced_object.h"
#include "data/group_block_pool.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sqlite_data_types.h"
#endif

namespace {

// The counted allocator: while counting is on (TCounting), blocks are counted as they are made
// and again when they go; blocks made while it is off stay uncounted, so the timed runs pay
// only for the header. Live and peak bytes, allocations.
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};
std::atomic<std::uint64_t> gAllocations{0};

// Header before each block: its size and whether it was counted; keeps blocks 16-aligned.
struct TBlockHeader {
  std::size_t Size;
  std::size_t Counted;
};
constexpr std::size_t kHeader = sizeof(TBlockHeader);
static_assert(kHeader == 16);

// Counting on for its lifetime.
class TCounting {
 public:
  TCounting() { gCounting.store(true); }
  ~TCounting() { gCounting.store(false); }
  TCounting(const TCounting&) = delete;
  TCounting& operator=(const TCounting&) = delete;
};

TBlockHeader* HeaderOf(void* block) {
  // Computed as an address: GCC cannot see that block came from CountedAllocate.
  return reinterpret_cast<TBlockHeader*>(reinterpret_cast<std::uintptr_t>(block) - kHeader);
}

void* CountedAllocate(std::size_t size) {
  auto* header = static_cast<TBlockHeader*>(std::malloc(size + kHeader));
  if (header == nullptr) return nullptr;
  header->Size = size;
  header->Counted = gCounting.load(std::memory_order_relaxed) ? 1 : 0;
  if (header->Counted != 0) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::int64_t live =
        gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
        static_cast<std::int64_t>(size);
    std::int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
  }
  return header + 1;
}

void CountedRelease(void* block) {
  if (block == nullptr) return;
  TBlockHeader* header = HeaderOf(block);
  if (header->Counted != 0) {
    gLiveBytes.fetch_sub(static_cast<std::int64_t>(header->Size), std::memory_order_relaxed);
  }
  std::free(header);
}

}  // namespace

#ifdef TAMSORA_BENCH_HOSTED
namespace {
// The host's memory manager for the module: every module block is counted.
void* ManagerResize(void* block, std::size_t size) {
  void* replacement = CountedAllocate(size);
  if (replacement == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(replacement, block, std::min(HeaderOf(block)->Size, size));
    CountedRelease(block);
  }
  return replacement;
}
const tamsora::THostMemoryManager kCountingManager{&CountedAllocate, &CountedRelease,
                                                   &ManagerResize};
}  // namespace
#else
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
#endif

namespace tamsora::sqlite {
namespace {

using bench::Walk;

constexpr int kRows = 100000;
constexpr int kColumns = 6;
constexpr int kPeakRows = 1000000;
constexpr int kPointQueries = 10000;
constexpr int kInserts = 100000;
// Statement texts as a caller keeps them (the interface takes std::string).
const std::string kLargeSql = "select id, code, qty, price, label, flags from big";
const std::string kPeakSql = "select id, code, qty, price, label, flags from big1m";
const std::string kPointBoundSql =
    "select id, code, qty, price, label, flags from big where id = ?";
const std::string kInsertSql = "insert into ins values (?, ?, ?)";

std::string FillSql(const char* table, int rows) {
  return std::string("insert into ") + table +
         " with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
         std::to_string(rows) +
         ") select n, printf('C%015d', n), n % 1000, n * 0.25, printf('label-%034d', n), n % 7 "
         "from c";
}

// The database, the raw connection and the provider, built once for every benchmark.
class TBenchDatabase {
 public:
  TBenchDatabase() {
    Directory = std::filesystem::temp_directory_path() /
                ("tamsora_sqlite_bench_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(Directory);
    File = (Directory / "bench.db").string();
    if (!Library.Load(TAMSORA_SQLCIPHER_LIBRARY)) {
      std::fprintf(stderr, "cannot load %s\n", TAMSORA_SQLCIPHER_LIBRARY);
      std::exit(1);
    }
    const TSQLiteApi& api = Library.Api();
    // Opened as the provider opens its connections.
    api.open_v2(File.c_str(), &Db, kSQLiteOpenReadWrite | kSQLiteOpenCreate | kSQLiteOpenNoMutex,
                nullptr);
    Exec(
        "create table big (id integer primary key, code text, qty integer, price real, "
        "label text, flags integer)");
    Exec("create table ins (id integer, name text, value real)");
    Exec(FillSql("big", kRows));
    OpenProvider();
  }
  ~TBenchDatabase() {
    Provider.Reset();
#ifdef TAMSORA_BENCH_HOSTED
    Host.reset();
#endif
    Library.Api().close(Db);
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
  }

  void Exec(const std::string& sql) {
    TSQLiteStatement stmt(Library.Api());
    if (stmt.Prepare(Db, sql) != kSQLiteOk || Library.Api().step(stmt.Get()) != kSQLiteDone) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), Library.Api().errmsg(Db));
      std::exit(1);
    }
  }

  std::filesystem::path Directory;
  std::string File;
  TSQLiteLibrary Library;
  sqlite3* Db = nullptr;
  InterfacePtr<IDataProvider> Provider;

 private:
#ifdef TAMSORA_BENCH_HOSTED
  void OpenProvider() {
    hostkit::THostOptions options;
    options.AppPath = Directory.string() + "/";
    options.MemoryManager = &kCountingManager;
    Host = std::make_unique<hostkit::THost>(options);
    Host->LoadModule(TAMSORA_MODULE_LIBRARY);
    Host->LoadConfiguration(std::string(R"({ "objects": { "provider": {
        "class": "TSQLiteDataProvider",
        "LibName": ")") + TAMSORA_SQLCIPHER_LIBRARY +
                            R"(",
        "DataBaseFile": ")" +
                            File + R"(",
        "DataTypes": [
          { "TypeName": "INTEGER", "SQLiteDataType": "stInteger", "FieldType": "ftLargeInt" },
          { "TypeName": "REAL", "SQLiteDataType": "stFloat", "FieldType": "ftFloat" },
          { "TypeName": "TEXT", "SQLiteDataType": "stText", "FieldType": "ftString" } ] } } })");
    Provider = Host->GetObject<IDataProvider>("provider");
    Provider->SetActive(true);
  }
  std::unique_ptr<hostkit::THost> Host;
#else
  void OpenProvider() {
    auto* object = common::NewObject<TSQLiteDataProvider>();
    Provider = InterfacePtr<IDataProvider>(static_cast<IDataProvider*>(object));
    object->SetLibName(TAMSORA_SQLCIPHER_LIBRARY);
    object->SetDataBaseFile(File);
    for (auto [name, storage, field] :
         {std::tuple{"INTEGER", TSQLiteDataType::stInteger, TFieldType::ftLargeInt},
          std::tuple{"REAL", TSQLiteDataType::stFloat, TFieldType::ftFloat},
          std::tuple{"TEXT", TSQLiteDataType::stText, TFieldType::ftString}}) {
      TSQLiteDataTypeItem* item = object->GetDataTypes()->AddItem();
      item->TypeName = name;
      item->SQLiteDataType = storage;
      item->FieldType = field;
    }
    Provider->SetActive(true);
  }
#endif
};

TBenchDatabase& Database() {
  static TBenchDatabase database;
  return database;
}

// The storage of a column as the raw loops read it: 1 integer, 2 float, 3 text.
std::vector<int> ColumnCodes(const TSQLiteApi& api, sqlite3_stmt* stmt) {
  const int count = api.column_count(stmt);
  std::vector<int> codes;
  codes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* declared = api.column_decltype(stmt, i);
    const std::string_view type = declared != nullptr ? declared : "";
    codes.push_back(type == "INTEGER" || type == "integer" ? 1 : type == "real" ? 2 : 3);
  }
  return codes;
}

// The flat arena of (a): 8 bytes per number, a text and its zero, 8-aligned; reused across
// iterations unless made anew.
// Peak: the most bytes it held at once (old and new block while growing).
struct TArena {
  std::vector<unsigned char> Bytes;
  std::size_t Used = 0;
  std::size_t Peak = 0;
  void* Take(std::size_t size) {
    const std::size_t start = (Used + 7) & ~std::size_t{7};
    if (start + size > Bytes.size()) {
      const std::size_t old = Bytes.capacity();
      Bytes.resize((start + size) * 2);
      Peak = std::max(Peak, old + Bytes.capacity());
    }
    Used = start + size;
    return Bytes.data() + start;
  }
};

// Steps s through every row and copies each cell into a block from allocate(size), 8 bytes for
// integers and floats, size + 1 for a text and its zero. Returns the number of cells.
template <class Allocate>
std::size_t RawCopyRows(const TSQLiteApi& api, sqlite3_stmt* s, int rc,
                        const std::vector<int>& codes, const Allocate& allocate) {
  std::size_t cells = 0;
  for (; rc == kSQLiteRow; rc = api.step(s)) {
    for (int j = 0; j < static_cast<int>(codes.size()); ++j, ++cells) {
      switch (codes[static_cast<std::size_t>(j)]) {
        case 1: {
          const std::int64_t value = api.column_int64(s, j);
          std::memcpy(allocate(8), &value, 8);
          break;
        }
        case 2: {
          const double value = api.column_double(s, j);
          std::memcpy(allocate(8), &value, 8);
          break;
        }
        default: {
          const unsigned char* text = api.column_text(s, j);
          const auto size = static_cast<std::size_t>(api.column_bytes(s, j));
          auto* cell = static_cast<unsigned char*>(allocate(size + 1));
          if (size > 0) std::memcpy(cell, text, size);
          cell[size] = 0;
        }
      }
    }
  }
  return cells;
}

// Prepares sql on the raw connection and copies every cell (RawCopyRows).
template <class Allocate>
std::size_t RawCopyQuery(const std::string& sql, const Allocate& allocate) {
  TBenchDatabase& db = Database();
  const TSQLiteApi& api = db.Library.Api();
  TSQLiteStatement stmt(api);
  stmt.Prepare(db.Db, sql);
  const int rc = api.step(stmt.Get());
  return RawCopyRows(api, stmt.Get(), rc, ColumnCodes(api, stmt.Get()), allocate);
}

// Reads the arena's cells (laid out by codes) as the interface hands values out.
double WalkArena(const TArena& arena, std::size_t cells, const std::vector<int>& codes) {
  double sum = 0;
  std::size_t at = 0;
  for (std::size_t cell = 0; cell < cells; ++cell) {
    at = (at + 7) & ~std::size_t{7};
    const unsigned char* bytes = arena.Bytes.data() + at;
    switch (codes[cell % codes.size()]) {
      case 1: {
        std::int64_t value;
        std::memcpy(&value, bytes, 8);
        sum += static_cast<std::int32_t>(value);
        at += 8;
        break;
      }
      case 2: {
        double value;
        std::memcpy(&value, bytes, 8);
        sum += value;
        at += 8;
        break;
      }
      default: {
        const std::string text(reinterpret_cast<const char*>(bytes));
        sum += static_cast<double>(text.size());
        at += text.size() + 1;
      }
    }
  }
  return sum;
}

// (a) for one statement text: copy into the arena, then walk it.
double RawArenaQueryAndWalk(const std::string& sql, TArena& arena) {
  arena.Used = 0;
  TBenchDatabase& db = Database();
  const TSQLiteApi& api = db.Library.Api();
  TSQLiteStatement stmt(api);
  stmt.Prepare(db.Db, sql);
  const int rc = api.step(stmt.Get());
  const std::vector<int> codes = ColumnCodes(api, stmt.Get());
  const std::size_t cells = RawCopyRows(api, stmt.Get(), rc, codes,
                                        [&arena](std::size_t size) { return arena.Take(size); });
  return cells == 0 ? 0.0 : WalkArena(arena, cells, codes);
}
int PointId(int i) { return (i * 7919) % kRows + 1; }
std::string PointSql(int i) {
  return "select id, code, qty, price, label, flags from big where id = " +
         std::to_string(PointId(i));
}
std::string InsertName(int i) { return "name " + std::to_string(i); }

// The heap that the result of fill() holds as the counted allocator sees it, per cell. In the
// linked program the blocks the result took from the module's pool of row-group blocks
// (allocated, and counted, before) are counted too; the hosted program cannot see the loaded
// module's pool, so there the figure is what the result added beyond the blocks it reused.
template <class Fill>
double HeapBytesPerCell(const Fill& fill, std::size_t cells) {
  const TCounting counting;
  const std::int64_t before = gLiveBytes.load();
#ifndef TAMSORA_BENCH_HOSTED
  const auto keptBefore = static_cast<std::int64_t>(tamsora::data::KeptGroupBytes());
#endif
  auto result = fill();
  std::int64_t held = gLiveBytes.load() - before;
#ifndef TAMSORA_BENCH_HOSTED
  held += keptBefore - static_cast<std::int64_t>(tamsora::data::KeptGroupBytes());
#endif
  benchmark::DoNotOptimize(result);
  return static_cast<double>(held) / static_cast<double>(cells);
}

constexpr std::size_t kLargeCells = std::size_t{kRows} * kColumns;

// The raw loops' heap is worked out from their blocks (in the hosted program the host's own
// allocations are not counted): the arena's capacity; the blocks and the pointer list.
void BM_RawArena_Large(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) benchmark::DoNotOptimize(RawArenaQueryAndWalk(kLargeSql, arena));
  TArena fresh;
  RawCopyQuery(kLargeSql, [&fresh](std::size_t size) { return fresh.Take(size); });
  state.counters["heap_bytes_per_cell"] =
      static_cast<double>(fresh.Bytes.capacity()) / static_cast<double>(kLargeCells);
}
void BM_RawFreshArena_Large(benchmark::State& state) {
  for (auto _ : state) {
    TArena arena;
    benchmark::DoNotOptimize(RawArenaQueryAndWalk(kLargeSql, arena));
  }
}
void BM_RawPerCell_Large(benchmark::State& state) {
  std::vector<void*> cells;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    benchmark::DoNotOptimize(RawCopyQuery(kLargeSql, [&cells, &bytes](std::size_t size) {
      void* cell = ::operator new(size);
      cells.push_back(cell);
      bytes += size;
      return cell;
    }));
    bytes += cells.capacity() * sizeof(void*);
    for (void* cell : cells) ::operator delete(cell);
    cells.clear();
  }
  state.counters["heap_bytes_per_cell"] =
      static_cast<double>(bytes) / static_cast<double>(kLargeCells);
}
void BM_OpenSQL_Large(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  for (auto _ : state) {
    InterfacePtr<IDataSet> result = provider.OpenSQL(kLargeSql);
    benchmark::DoNotOptimize(Walk(*result, false));
  }
  state.counters["heap_bytes_per_cell"] =
      HeapBytesPerCell([&provider] { return provider.OpenSQL(kLargeSql); }, kLargeCells);
}
void BM_WalkNumbers_Large(benchmark::State& state) {
  InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(kLargeSql);
  const TCounting counting;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(Walk(*result, true));
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
  }
  // 4 numeric columns per row; the few allocations of the walk's field list are included.
  state.counters["allocs_per_value"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kRows * 4);
}

void BM_RawArena_Paged(benchmark::State& state) {
  TArena arena;
  const std::string sql = PagedSQL(kLargeSql, 50000, 20);
  for (auto _ : state) benchmark::DoNotOptimize(RawArenaQueryAndWalk(sql, arena));
}
void BM_OpenSQL_Paged(benchmark::State& state) {
  for (auto _ : state) {
    InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(kLargeSql, 50000, 20);
    benchmark::DoNotOptimize(Walk(*result, false));
  }
}

void BM_RawArena_Point(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i)
      benchmark::DoNotOptimize(RawArenaQueryAndWalk(PointSql(i), arena));
  }
}
void BM_OpenSQL_Point(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i) {
      InterfacePtr<IDataSet> result = provider.OpenSQL(PointSql(i));
      benchmark::DoNotOptimize(Walk(*result, false));
    }
  }
}

// W4 with the raw loop and the module alternating query by query (see interleaved.h): the
// point queries spend about half their time in the engine's system calls, whose cost on a
// shared machine drifts more between two benchmarks than within one.
void BM_Interleaved_Point(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  TArena arena;
  bench::Interleaved(
      state, kPointQueries,
      [&arena](int i) { benchmark::DoNotOptimize(RawArenaQueryAndWalk(PointSql(i), arena)); },
      [&provider](int i) {
        InterfacePtr<IDataSet> result = provider.OpenSQL(PointSql(i));
        benchmark::DoNotOptimize(Walk(*result, false));
      });
}

void BM_RawArena_PointBound(benchmark::State& state) {
  TBenchDatabase& db = Database();
  const TSQLiteApi& api = db.Library.Api();
  TArena arena;
  TSQLiteStatement stmt(api);
  stmt.Prepare(db.Db, kPointBoundSql);
  sqlite3_stmt* s = stmt.Get();
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i) {
      arena.Used = 0;
      api.bind_int64(s, 1, PointId(i));
      const int rc = api.step(s);
      const std::vector<int> codes = ColumnCodes(api, s);
      const std::size_t cells =
          RawCopyRows(api, s, rc, codes, [&arena](std::size_t size) { return arena.Take(size); });
      benchmark::DoNotOptimize(WalkArena(arena, cells, codes));
      api.reset(s);
      api.clear_bindings(s);
    }
  }
}
void BM_OpenSQL_PointBound(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i) {
      InterfacePtr<IDataSet> result = provider.OpenSQL(kPointBoundSql, {PointId(i)});
      benchmark::DoNotOptimize(Walk(*result, false));
    }
  }
}

void BM_RawArena_Insert(benchmark::State& state) {
  TBenchDatabase& db = Database();
  const TSQLiteApi& api = db.Library.Api();
  TSQLiteStatement stmt(api);
  stmt.Prepare(db.Db, kInsertSql);
  sqlite3_stmt* s = stmt.Get();
  const TCounting counting;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    db.Exec("BEGIN TRANSACTION");
    for (int i = 0; i < kInserts; ++i) {
      const std::string name = InsertName(i);
      api.bind_int64(s, 1, i);
      api.bind_text(s, 2, name.data(), static_cast<int>(name.size()), kSQLiteTransient);
      api.bind_double(s, 3, i + 0.5);
      if (api.step(s) != kSQLiteDone) std::abort();
      api.reset(s);
      api.clear_bindings(s);
    }
    db.Exec("COMMIT");
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    db.Exec("delete from ins");
    state.ResumeTiming();
  }
  state.counters["allocs_per_insert"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kInserts);
}
void BM_OpenSQL_Insert(benchmark::State& state) {
  TBenchDatabase& db = Database();
  IDataProvider& provider = *db.Provider;
  const TCounting counting;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    provider.BeginTransaction();
    for (int i = 0; i < kInserts; ++i) {
      const std::string name = InsertName(i);
      provider.ExecSQL(kInsertSql, {i, name, i + 0.5});
    }
    provider.CommitTransaction();
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    provider.ExecSQL("delete from ins");
    state.ResumeTiming();
  }
  state.counters["allocs_per_insert"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kInserts);
}

BENCHMARK(BM_RawArena_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFreshArena_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPerCell_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNumbers_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawArena_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSQL_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawArena_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawArena_PointBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_PointBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawArena_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Insert)->Unit(benchmark::kMillisecond);

// One line of the summary: the raw loop's and the module's time of the workload (seconds) and
// their ratio.
void PrintLine(const char* label, double raw, double module, const char* note) {
  std::printf("  %-11s %10.3f ms %10.3f ms %7.3fx   %s\n", label, raw * 1e3, module * 1e3,
              module / raw, note);
}

// The summary line of two benchmarks' mean times; nothing when either did not run.
void PrintRatio(const bench::TMeanTimeReporter& reporter, const char* label,
                const std::string& module, const std::string& raw, const char* note) {
  if (!reporter.Ratio(module, raw)) return;
  PrintLine(label, *reporter.Time(raw), *reporter.Time(module), note);
}

// Peak heap of materialising the 1M-row table: the raw arena loop (a fresh arena, as a first
// query grows it) and OpenSQL with its result held.
void PrintPeak() {
  TBenchDatabase& db = Database();
  db.Exec(
      "create table big1m (id integer primary key, code text, qty integer, price real, "
      "label text, flags integer)");
  db.Exec(FillSql("big1m", kPeakRows));
  const auto peakOf = [](const auto& body) {
    const TCounting counting;
    const std::int64_t base = gLiveBytes.load();
    gPeakBytes.store(base);
    body();
    return static_cast<double>(gPeakBytes.load() - base);
  };
  TArena arena;
  RawCopyQuery(kPeakSql, [&arena](std::size_t size) { return arena.Take(size); });
  const auto raw = static_cast<double>(arena.Peak);
  arena = TArena();
  const double module = peakOf([&db] {
    InterfacePtr<IDataSet> result = db.Provider->OpenSQL(kPeakSql);
    benchmark::DoNotOptimize(result->GetRecordCount());
  });
  std::printf(
      "\nPeak heap materialising %d rows x %d: raw arena %.1f MB, OpenSQL %.1f MB = %.2fx"
      "   goal <= 1.10x\n",
      kPeakRows, kColumns, raw / 1e6, module / 1e6, module / raw);
  db.Exec("drop table big1m");
}

bool SmokeRun(int argc, char** argv) {
  constexpr std::string_view kMinTime = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kMinTime) && std::atof(arg.substr(kMinTime.size()).data()) < 0.1) {
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace tamsora::sqlite

int main(int argc, char** argv) {
  using namespace tamsora::sqlite;
  // The module takes its code page from the locale: UTF-8, so that texts need no conversion,
  // as in the raw loops.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::fprintf(stderr, "no C.UTF-8 locale\n");
  const bool smoke = SmokeRun(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Database();  // build the database before any timing
  tamsora::bench::TMeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef TAMSORA_BENCH_HOSTED
  std::printf("\nThe real module in a host; ratios of mean times to (a) the raw arena loop:\n");
#else
  std::printf("\nThe provider linked in; ratios of mean times to (a) the raw arena loop:\n");
#endif
  std::printf("  %-11s %13s %13s %8s\n", "workload", "(a) raw", "(c) module", "ratio");
  struct TSummaryLine {
    const char* Label;
    const char* Module;
    const char* Raw;
    const char* Note;
  };
  for (const TSummaryLine& line : {
           TSummaryLine{"Large", "BM_OpenSQL_Large", "BM_RawArena_Large", "goal <= 1.10 (W1)"},
           TSummaryLine{"Large'", "BM_OpenSQL_Large", "BM_RawFreshArena_Large",
                        "(W1 against a fresh arena per query)"},
           TSummaryLine{"Paged", "BM_OpenSQL_Paged", "BM_RawArena_Paged", "goal <= 1.05 (W2)"},
           TSummaryLine{"Point", "BM_OpenSQL_Point", "BM_RawArena_Point", "goal <= 1.05 (W4)"},
           TSummaryLine{"PointBound", "BM_OpenSQL_PointBound", "BM_RawArena_PointBound",
                        "goal (W4, bound id, reused statement)"},
           TSummaryLine{"Insert", "BM_OpenSQL_Insert", "BM_RawArena_Insert",
                        "goal <= 1.10 (bound, vs reused raw statement)"},
       }) {
    PrintRatio(reporter, line.Label, line.Module, line.Raw, line.Note);
  }
  const auto& rawMicroseconds = reporter.Counter("raw_us");
  const auto& moduleMicroseconds = reporter.Counter("provider_us");
  if (const auto raw = rawMicroseconds.find("BM_Interleaved_Point");
      raw != rawMicroseconds.end() && raw->second > 0) {
    PrintLine("Point~", raw->second * 1e-6 * kPointQueries,
              moduleMicroseconds.at(raw->first) * 1e-6 * kPointQueries,
              "(W4 with raw and module alternating query by query)");
  }
  std::printf("\nHeap bytes per cell, %d x %d:", kRows, kColumns);
  const auto& bytesPerCell = reporter.Counter("heap_bytes_per_cell");
  for (const char* name : {"BM_RawArena_Large", "BM_RawPerCell_Large", "BM_OpenSQL_Large"}) {
    const auto found = bytesPerCell.find(name);
    if (found != bytesPerCell.end()) std::printf("  %s %.1f", name + 3, found->second);
  }
  std::printf("   goal <= 40 (module)\n");
  if (!smoke) PrintPeak();
  benchmark::Shutdown();
  return 0;
}
