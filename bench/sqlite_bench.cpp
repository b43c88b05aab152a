// Benchmarks of query execution through the SQLite provider against raw loops on the same
// library (bound with the provider's own binding table), in one process and one run.
//
// Workloads (the database is built once, in a temporary directory):
//   Large   select * of 100,000 rows x 6 columns (INTEGER id, TEXT of 16 characters, INTEGER,
//           REAL, TEXT of 40 characters, INTEGER)
//   Paged   the same query paged to 20 rows at offset 50,000 (the provider's paged text)
//   Point   10,000 point queries by id, one statement each
//   Insert  10,000 single-row INSERT statements in one transaction
//
// Functions (one iteration = the whole workload):
//   BM_RawArena_<W>     (a) prepare, step and copy every cell into one flat arena
//   BM_RawPerCell_<W>   (b) the same loop with one heap block per cell (and per blob/text),
//                       kept in a pointer list as the result set keeps them
//   BM_OpenSQL_<W>      (c) IDataProvider::OpenSQL of the same statement (result materialised)
//   BM_OpenSQLWalk_<W>  (c) plus a walk reading every value through IField
//   BM_WalkNumbers_Large  the walk over the integer and float columns of an opened result only;
//                       counter allocs_per_value = heap allocations per value read (goal: 0)
//   BM_RawExec_Insert / BM_ExecSQL_Insert  raw prepare/step/finalize vs IDataProvider::ExecSQL
//
// After the run the program prints, per workload, the ratios (c)/(a) and (c)/(b) of the mean
// times of OpenSQL (and of OpenSQL + walk). Goal for Large: OpenSQL within 1.15x of (b) and
// 1.6x of (a).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sqlite_data_types.h"
#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_query.h"

// Counts heap allocations of the whole process, for the allocation counter of the walk.
namespace {
std::atomic<std::uint64_t> gAllocations{0};
}  // namespace

// The replaced pair allocates with malloc and frees with free; GCC cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace tamsora::sqlite {
namespace {

constexpr int kRows = 100000;
constexpr int kPointQueries = 10000;
constexpr int kInserts = 10000;
constexpr const char* kLargeSql = "select id, code, qty, price, label, flags from big";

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
    api.open(File.c_str(), &Db);
    Exec(
        "create table big (id integer primary key, code text, qty integer, price real, "
        "label text, flags integer)");
    Exec("create table ins (id integer, name text, value real)");
    Exec(
        "insert into big with recursive c(n) as (select 1 union all select n + 1 from c where n "
        "< " +
        std::to_string(kRows) +
        ") select n, printf('C%015d', n), n % 1000, n * 0.25, "
        "printf('label-%034d', n), n % 7 from c");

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
  ~TBenchDatabase() {
    Provider.Reset();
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
};

TBenchDatabase& Database() {
  static TBenchDatabase database;
  return database;
}

// The storage of a column as the raw loops read it: 1 integer, 2 float, 3 text.
std::vector<int> ColumnCodes(const TSQLiteApi& api, sqlite3_stmt* stmt) {
  std::vector<int> codes;
  for (int i = 0, n = api.column_count(stmt); i < n; ++i) {
    const char* declared = api.column_decltype(stmt, i);
    const std::string type = declared != nullptr ? declared : "";
    codes.push_back(type == "INTEGER" || type == "integer" ? 1 : type == "real" ? 2 : 3);
  }
  return codes;
}

// The flat arena of (a), reused across iterations.
struct TArena {
  std::vector<unsigned char> Bytes;
  std::size_t Used = 0;
  void* Take(std::size_t size) {
    const std::size_t start = (Used + 7) & ~std::size_t{7};
    if (start + size > Bytes.size()) Bytes.resize((start + size) * 2);
    Used = start + size;
    return Bytes.data() + start;
  }
};

// Prepares sql on the raw connection, steps through every row and copies each cell into a
// block from allocate(size): 8 bytes for integers and floats, size + 1 for a text and its
// terminating zero. Returns the number of cells.
template <class Allocate>
std::size_t RawCopyQuery(const std::string& sql, const Allocate& allocate) {
  TBenchDatabase& db = Database();
  const TSQLiteApi& api = db.Library.Api();
  TSQLiteStatement stmt(api);
  stmt.Prepare(db.Db, sql);
  sqlite3_stmt* s = stmt.Get();
  int rc = api.step(s);
  const std::vector<int> codes = ColumnCodes(api, s);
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

// (a): every cell copied into one flat arena (reused across iterations).
std::size_t RawArenaQuery(const std::string& sql, TArena& arena) {
  return RawCopyQuery(sql, [&arena](std::size_t size) { return arena.Take(size); });
}

// (b): one heap block per cell, kept in a pointer list, freed after the query.
std::size_t RawPerCellQuery(const std::string& sql, std::vector<void*>& cells) {
  const std::size_t count = RawCopyQuery(sql, [&cells](std::size_t size) {
    void* cell = ::operator new(size);
    cells.push_back(cell);
    return cell;
  });
  for (void* cell : cells) ::operator delete(cell);
  cells.clear();
  return count;
}

// Reads every value of result through IField; returns a checksum so nothing is optimised away.
double Walk(IDataSet& result, bool numbersOnly) {
  std::vector<InterfacePtr<IField>> fields;
  std::vector<TFieldType> types;
  for (std::int32_t i = 0; i < result.GetFieldCount(); ++i) {
    fields.push_back(result.GetField(i));
    types.push_back(fields.back()->GetDataType());
  }
  double sum = 0;
  for (result.First(); !result.Eof(); result.Next()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      switch (types[i]) {
        case TFieldType::ftLargeInt:
          sum += fields[i]->GetAsInteger();
          break;
        case TFieldType::ftFloat:
          sum += fields[i]->GetAsFloat();
          break;
        default:
          if (!numbersOnly) sum += static_cast<double>(fields[i]->GetAsString().size());
      }
    }
  }
  return sum;
}

// The query of each workload; Point runs its statement kPointQueries times with other ids.
std::string PagedText() { return PagedSQL(kLargeSql, 50000, 20); }
std::string PointSql(int i) {
  return "select id, code, qty, price, label, flags from big where id = " +
         std::to_string((i * 7919) % kRows + 1);
}

void BM_RawArena_Large(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    arena.Used = 0;
    benchmark::DoNotOptimize(RawArenaQuery(kLargeSql, arena));
  }
}
void BM_RawPerCell_Large(benchmark::State& state) {
  std::vector<void*> cells;
  for (auto _ : state) benchmark::DoNotOptimize(RawPerCellQuery(kLargeSql, cells));
}
void BM_OpenSQL_Large(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Database().Provider->OpenSQL(kLargeSql));
}
void BM_OpenSQLWalk_Large(benchmark::State& state) {
  for (auto _ : state) {
    InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(kLargeSql);
    benchmark::DoNotOptimize(Walk(*result, false));
  }
}
void BM_WalkNumbers_Large(benchmark::State& state) {
  InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(kLargeSql);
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
  const std::string sql = PagedText();
  for (auto _ : state) {
    arena.Used = 0;
    benchmark::DoNotOptimize(RawArenaQuery(sql, arena));
  }
}
void BM_RawPerCell_Paged(benchmark::State& state) {
  std::vector<void*> cells;
  const std::string sql = PagedText();
  for (auto _ : state) benchmark::DoNotOptimize(RawPerCellQuery(sql, cells));
}
void BM_OpenSQL_Paged(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Database().Provider->OpenSQL(kLargeSql, 50000, 20));
}
void BM_OpenSQLWalk_Paged(benchmark::State& state) {
  for (auto _ : state) {
    InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(kLargeSql, 50000, 20);
    benchmark::DoNotOptimize(Walk(*result, false));
  }
}

void BM_RawArena_Point(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    arena.Used = 0;
    for (int i = 0; i < kPointQueries; ++i)
      benchmark::DoNotOptimize(RawArenaQuery(PointSql(i), arena));
  }
}
void BM_RawPerCell_Point(benchmark::State& state) {
  std::vector<void*> cells;
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i)
      benchmark::DoNotOptimize(RawPerCellQuery(PointSql(i), cells));
  }
}
void BM_OpenSQL_Point(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i) {
      benchmark::DoNotOptimize(Database().Provider->OpenSQL(PointSql(i)));
    }
  }
}
void BM_OpenSQLWalk_Point(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i) {
      InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(PointSql(i));
      benchmark::DoNotOptimize(Walk(*result, false));
    }
  }
}

std::string InsertSql(int i) {
  return "insert into ins values (" + std::to_string(i) + ", 'name " + std::to_string(i) + "', " +
         std::to_string(i) + ".5)";
}
void BM_RawExec_Insert(benchmark::State& state) {
  TBenchDatabase& db = Database();
  for (auto _ : state) {
    db.Exec("BEGIN TRANSACTION");
    for (int i = 0; i < kInserts; ++i) db.Exec(InsertSql(i));
    db.Exec("COMMIT");
    state.PauseTiming();
    db.Exec("delete from ins");
    state.ResumeTiming();
  }
}
void BM_ExecSQL_Insert(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  for (auto _ : state) {
    provider.BeginTransaction();
    for (int i = 0; i < kInserts; ++i) provider.ExecSQL(InsertSql(i));
    provider.CommitTransaction();
    state.PauseTiming();
    provider.ExecSQL("delete from ins");
    state.ResumeTiming();
  }
}

BENCHMARK(BM_RawArena_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPerCell_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQLWalk_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNumbers_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawArena_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPerCell_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSQL_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSQLWalk_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawArena_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPerCell_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQLWalk_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawExec_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecSQL_Insert)->Unit(benchmark::kMillisecond);

// Keeps the console output (without colours) and remembers each benchmark's mean time per
// iteration: the time of its run, or the mean aggregate when it was repeated.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (single || mean) {
        Times[run.run_name.str()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
  }
  std::map<std::string, double> Times;  // seconds per iteration
};

void PrintRatio(const TRatioReporter& reporter, const std::string& label, const std::string& c,
                const std::string& base) {
  const auto found = reporter.Times.find(c);
  const auto other = reporter.Times.find(base);
  if (found == reporter.Times.end() || other == reporter.Times.end() || other->second <= 0) return;
  std::printf("  %-34s %8.3f ms / %8.3f ms = %5.2fx\n", label.c_str(), found->second * 1e3,
              other->second * 1e3, found->second / other->second);
}

}  // namespace
}  // namespace tamsora::sqlite

int main(int argc, char** argv) {
  using namespace tamsora::sqlite;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Database();  // build the database before any timing
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios of mean times ((c) provider / (a) raw arena, (b) raw per-cell):\n");
  for (const char* workload : {"Large", "Paged", "Point"}) {
    const std::string w = workload;
    PrintRatio(reporter, w + " OpenSQL (c)/(a)", "BM_OpenSQL_" + w, "BM_RawArena_" + w);
    PrintRatio(reporter, w + " OpenSQL (c)/(b)", "BM_OpenSQL_" + w, "BM_RawPerCell_" + w);
    PrintRatio(reporter, w + " OpenSQL+walk (c)/(a)", "BM_OpenSQLWalk_" + w, "BM_RawArena_" + w);
    PrintRatio(reporter, w + " OpenSQL+walk (c)/(b)", "BM_OpenSQLWalk_" + w, "BM_RawPerCell_" + w);
  }
  PrintRatio(reporter, "Insert ExecSQL / raw", "BM_ExecSQL_Insert", "BM_RawExec_Insert");
  benchmark::Shutdown();
  return 0;
}
