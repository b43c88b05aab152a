// Benchmarks of query execution through the server-database provider against raw loops on the
// same client library (bound with the provider's own binding table) and the same server, in
// one process and one run. The server is a fresh one in a temporary directory, started here
// and stopped at the end (support/postgres_server.h); when no server can be started (no server
// binaries, or a server that does not come up) the program says why and exits successfully
// without measuring.
//
// Workloads (the table is built once):
//   Large   SELECT of 100,000 rows x 6 columns (int8 id, text of 16 characters, int8, float8,
//           text of 40 characters, int8)
//   Point   10,000 point queries by id, one statement each (the id in the text)
//   PointParam  the same with the id bound as a parameter ($1)
//
// Functions (one iteration = the whole workload):
//   BM_Raw_<W>          PQexecParams, then every value read: numbers parsed from the server's
//                       text, texts copied into one flat arena (reused across iterations)
//   BM_OpenSQL_<W>      IDataProvider::OpenSQL of the same statement (result materialised)
//   BM_OpenSQLWalk_<W>  the same plus a walk reading every value through IField
//
//   BM_OpenSQLReadOnly_PointParam  OpenSQL of PointParam on a ReadOnly provider (each statement
//                       inside an implicit read-only transaction, pipelined with it)
//   BM_Reconnect        one SetActive(false) + SetActive(true) of the provider per iteration
//
//   BM_RawPrepared_PointParam  PointParam through a statement prepared once (PQprepare) and run
//                       by name (PQexecPrepared): the best raw form of a bound query
//
//   BM_Interleaved_Point / BM_Interleaved_PointParam  the raw query and OpenSQL of the same
//                       statement one after the other, query by query, each timed on its own;
//                       counter ratio = provider time / raw time. Load on a shared machine then
//                       falls on both alike, so this ratio is the steadier one for point queries.
//   BM_Interleaved_PointParamPrepared  the same against the raw prepared statement
//   BM_Interleaved_Insert  100,000 bound INSERTs of a big row, one transaction each side: the raw
//                       prepared statement against ExecSQL with Params, row by row
//   BM_Interleaved_BulkLoad  100,000 rows loaded, one statement each side: a raw COPY FROM STDIN
//                       of the rows' text against the provider's IBulkLoad
//   BM_Interleaved_BulkLoadPsql  the same against psql's \copy of a file with the same rows (a
//                       process started for each load, as a user runs it)
//
// After the run the program prints, per workload, the ratio of the mean times of OpenSQL to
// the raw loop, of OpenSQL + walk to the raw loop, and the interleaved ratios, each against the
// best raw form of its work (goals: bound point queries and bound INSERTs within 1.05x of the
// raw prepared statement; a bulk load within 1.2x of psql's \copy and at least 5x faster than
// one bound INSERT per row).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "data_set_walk.h"
#include "interleaved.h"
#include "mean_time_reporter.h"
#include "postgres/postgres_data_provider.h"
#include "postgres/pq_library.h"
#include "support/postgres_server.h"
#include "tamsora/bulk_load.h"
#include "tamsora/variant.h"

namespace tamsora::postgres {
namespace {

using bench::Walk;

constexpr int kRows = 100000;
constexpr int kPointQueries = 10000;
constexpr const char* kLargeSql = "SELECT id, code, qty, price, label, flags FROM big";
constexpr const char* kPointParamSql =
    "SELECT id, code, qty, price, label, flags FROM big WHERE id = $1";
constexpr const char* kPointStatement = "point";
constexpr int kLoadRows = 100000;
constexpr const char* kLoadColumns =
    "(id int8, code text, qty int8, price float8, label text, flags int8)";
constexpr const char* kInsertStatement = "insert";

// The server, the raw connection and the provider, built once for every benchmark.
class TBenchDatabase {
 public:
  bool Start() {
    if (!Server.BinariesFound()) {
      std::printf("postgres_bench: skipped: %s\n", Server.Reason().c_str());
      return false;
    }
    if (!Server.Start()) {
      std::printf("postgres_bench: skipped: the server did not start: %s\n",
                  Server.Reason().c_str());
      return false;
    }
    if (const platform::TStatus loaded = Library.Load(kDefaultPqLibrary); !loaded) {
      std::fprintf(stderr, "cannot load %s: %s\n", kDefaultPqLibrary, loaded.Message().c_str());
      std::exit(1);
    }
    const TPqApi& api = Library.Api();
    const std::string conninfo = Server.ConnectionString();
    Conn = api.connectdbParams(std::vector<const char*>{"dbname", nullptr}.data(),
                               std::vector<const char*>{conninfo.c_str(), nullptr}.data(), 1);
    if (api.status(Conn) != kConnectionOk) {
      std::fprintf(stderr, "raw connection failed: %s\n", api.errorMessage(Conn));
      std::exit(1);
    }
    Exec(
        "CREATE TABLE big (id int8 PRIMARY KEY, code text, qty int8, price float8, "
        "label text, flags int8)");
    Exec(
        "INSERT INTO big SELECT n, 'C' || lpad(n::text, 15, '0'), n % 1000, n * 0.25, "
        "'label-' || lpad(n::text, 34, '0'), n % 7 FROM generate_series(1, " +
        std::to_string(kRows) + ") n");
    Exec("ANALYZE big");
    for (const char* table : {"load_raw", "load_provider"}) {
      Exec(std::string("CREATE UNLOGGED TABLE ") + table + " " + kLoadColumns);
    }
    Prepare(kPointStatement, kPointParamSql, 1);
    Prepare(kInsertStatement, "INSERT INTO load_raw VALUES ($1, $2, $3, $4, $5, $6)", 0);
    MakeLoadRows();

    auto* object = common::NewObject<TPostgresDataProvider>();
    Provider = InterfacePtr<IDataProvider>(static_cast<IDataProvider*>(object));
    object->SetConnectionString(conninfo);
    Provider->SetActive(true);
    auto* readOnly = common::NewObject<TPostgresDataProvider>();
    ReadOnlyProvider = InterfacePtr<IDataProvider>(static_cast<IDataProvider*>(readOnly));
    readOnly->SetConnectionString(conninfo);
    readOnly->SetReadOnly(true);
    ReadOnlyProvider->SetActive(true);
    return true;
  }
  ~TBenchDatabase() {
    Provider.Reset();
    ReadOnlyProvider.Reset();
    if (Conn != nullptr) Library.Api().finish(Conn);
  }

  // Prepares sql as name on the raw connection (with count int8 parameters, or the server's
  // inference when count is 0).
  void Prepare(const char* name, const char* sql, int count) {
    const TPqApi& api = Library.Api();
    const Oid types[] = {20};
    TPqResult result(api, api.prepare(Conn, name, sql, count, count > 0 ? types : nullptr));
    if (api.resultStatus(result.Get()) != kPgresCommandOk) {
      std::fprintf(stderr, "prepare %s: %s\n", sql, api.errorMessage(Conn));
      std::exit(1);
    }
  }

  // The rows of the load benchmarks: as values (and arguments referring to them), as the
  // parameters' text, as the text of COPY, and as a file of that text for psql.
  void MakeLoadRows() {
    LoadValues.resize(kLoadRows);
    LoadArguments.resize(kLoadRows);
    LoadTexts.resize(kLoadRows);
    for (int n = 1; n <= kLoadRows; ++n) {
      const std::size_t r = static_cast<std::size_t>(n - 1);
      // Appended, not "C" + text: GCC 12 warns falsely on that form.
      std::string code = "C";
      code += std::to_string(1000000000000000LL + n);
      std::string label = "label-";
      label += std::to_string(n);
      label += std::string(30, 'x');
      LoadValues[r] = {Variant(std::int64_t{n}), Variant(code),  Variant(std::int64_t{n % 1000}),
                       Variant(n * 0.25),        Variant(label), Variant(std::int64_t{n % 7})};
      LoadArguments[r].assign(LoadValues[r].begin(), LoadValues[r].end());
      char price[32];
      std::snprintf(price, sizeof price, "%.17g", n * 0.25);
      LoadTexts[r] = {std::to_string(n),    code, std::to_string(n % 1000), price, label,
                      std::to_string(n % 7)};
      for (std::size_t c = 0; c < LoadTexts[r].size(); ++c) {
        CopyText += LoadTexts[r][c];
        CopyText += c + 1 < LoadTexts[r].size() ? '\t' : '\n';
      }
    }
    CopyFile = Server.SocketDir() + "/rows.copy";
    std::FILE* file = std::fopen(CopyFile.c_str(), "wx");  // created here, never an old one
    if (file == nullptr ||
        std::fwrite(CopyText.data(), 1, CopyText.size(), file) != CopyText.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "cannot write %s\n", CopyFile.c_str());
      std::exit(1);
    }
  }

  void Exec(const std::string& sql) {
    const TPqApi& api = Library.Api();
    TPqResult result(api,
                     api.execParams(Conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (api.resultStatus(result.Get()) != kPgresCommandOk) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), api.errorMessage(Conn));
      std::exit(1);
    }
  }

  tamsora::test::TPostgresTestServer Server;
  std::vector<std::vector<Variant>> LoadValues;
  std::vector<std::vector<TVarRec>> LoadArguments;
  std::vector<std::vector<std::string>> LoadTexts;
  std::string CopyText;
  std::string CopyFile;
  TPqLibrary Library;
  PGconn* Conn = nullptr;
  InterfacePtr<IDataProvider> Provider;
  InterfacePtr<IDataProvider> ReadOnlyProvider;
};

TBenchDatabase& Database() {
  static TBenchDatabase database;
  return database;
}

// The flat arena of the raw loop, reused across iterations.
struct TArena {
  std::vector<char> Bytes;
  std::size_t Used = 0;
  void Put(const char* data, std::size_t size) {
    if (Used + size > Bytes.size()) Bytes.resize((Used + size) * 2);
    std::memcpy(Bytes.data() + Used, data, size);
    Used += size;
  }
};

// Runs sql (with one text parameter when param is set) on the raw connection and reads every
// value: the int8 and float8 columns parsed, the others copied. Returns a checksum.
double ReadAll(const PGresult* res, TArena& arena);

double RawQuery(const char* sql, const std::string* param, TArena& arena) {
  TBenchDatabase& db = Database();
  const TPqApi& api = db.Library.Api();
  const char* values[] = {param != nullptr ? param->c_str() : nullptr};
  const Oid types[] = {20};
  TPqResult result(api, api.execParams(db.Conn, sql, param != nullptr ? 1 : 0, types, values,
                                       nullptr, nullptr, 0));
  return ReadAll(result.Get(), arena);
}

// RawQuery of the prepared point query, by its name.
double RawPreparedPoint(const std::string& id, TArena& arena) {
  TBenchDatabase& db = Database();
  const TPqApi& api = db.Library.Api();
  const char* values[] = {id.c_str()};
  TPqResult result(api, api.execPrepared(db.Conn, kPointStatement, 1, values, nullptr, nullptr, 0));
  return ReadAll(result.Get(), arena);
}

double ReadAll(const PGresult* res, TArena& arena) {
  const TPqApi& api = Database().Library.Api();
  if (api.resultStatus(res) != kPgresTuplesOk) std::abort();
  const int columns = api.nfields(res);
  const int rows = api.ntuples(res);
  std::vector<Oid> columnTypes;
  for (int c = 0; c < columns; ++c) columnTypes.push_back(api.ftype(res, c));
  double sum = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const char* text = api.getvalue(res, r, c);
      const auto size = static_cast<std::size_t>(api.getlength(res, r, c));
      if (columnTypes[static_cast<std::size_t>(c)] == 20) {
        std::int64_t value = 0;
        std::from_chars(text, text + size, value);
        sum += static_cast<double>(value);
      } else if (columnTypes[static_cast<std::size_t>(c)] == 701) {
        double value = 0;
        std::from_chars(text, text + size, value);
        sum += value;
      } else {
        arena.Put(text, size);
      }
    }
  }
  return sum;
}
std::string PointSql(int i) {
  return "SELECT id, code, qty, price, label, flags FROM big WHERE id = " +
         std::to_string((i * 7919) % kRows + 1);
}
std::string PointId(int i) { return std::to_string((i * 7919) % kRows + 1); }

// Runs sql on connection conn of the raw library; exits on failure.
void RawExec(PGconn* conn, const char* sql, int expected = kPgresCommandOk) {
  const TPqApi& api = Database().Library.Api();
  TPqResult result(api, api.execParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (api.resultStatus(result.Get()) != expected) {
    std::fprintf(stderr, "%s: %s\n", sql, api.errorMessage(conn));
    std::exit(1);
  }
}

// Empties both load tables (not timed).
void EmptyLoadTables() { RawExec(Database().Conn, "TRUNCATE load_raw, load_provider"); }

// Checks that table holds every load row (after the timing).
void ExpectLoaded(const char* table) {
  const std::string sql = std::string("SELECT count(*)::int AS n FROM ") + table;
  if (Database().Provider->OpenSQL(sql)->GetAsInteger("n") != kLoadRows) {
    std::fprintf(stderr, "%s does not hold the rows\n", table);
    std::exit(1);
  }
}

void BM_Raw_Large(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    arena.Used = 0;
    benchmark::DoNotOptimize(RawQuery(kLargeSql, nullptr, arena));
  }
}
void BM_OpenSQL_Large(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Database().Provider->OpenSQL(kLargeSql));
}
void BM_OpenSQLWalk_Large(benchmark::State& state) {
  for (auto _ : state) {
    InterfacePtr<IDataSet> result = Database().Provider->OpenSQL(kLargeSql);
    benchmark::DoNotOptimize(Walk(*result));
  }
}

void BM_Raw_Point(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    arena.Used = 0;
    for (int i = 0; i < kPointQueries; ++i) {
      const std::string sql = PointSql(i);
      benchmark::DoNotOptimize(RawQuery(sql.c_str(), nullptr, arena));
    }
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
      benchmark::DoNotOptimize(Walk(*result));
    }
  }
}

void BM_Raw_PointParam(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    arena.Used = 0;
    for (int i = 0; i < kPointQueries; ++i) {
      const std::string id = PointId(i);
      benchmark::DoNotOptimize(RawQuery(kPointParamSql, &id, arena));
    }
  }
}
void PointParamQueries(benchmark::State& state, IDataProvider& provider) {
  for (auto _ : state) {
    for (int i = 0; i < kPointQueries; ++i) {
      const std::int64_t id = (i * 7919) % kRows + 1;
      benchmark::DoNotOptimize(provider.OpenSQL(kPointParamSql, {id}));
    }
  }
}
void BM_OpenSQL_PointParam(benchmark::State& state) {
  PointParamQueries(state, *Database().Provider);
}
void BM_OpenSQLReadOnly_PointParam(benchmark::State& state) {
  PointParamQueries(state, *Database().ReadOnlyProvider);
}

void BM_RawPrepared_PointParam(benchmark::State& state) {
  TArena arena;
  for (auto _ : state) {
    arena.Used = 0;
    for (int i = 0; i < kPointQueries; ++i) {
      benchmark::DoNotOptimize(RawPreparedPoint(PointId(i), arena));
    }
  }
}

void BM_Reconnect(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  for (auto _ : state) {
    provider.SetActive(false);
    provider.SetActive(true);
  }
}

void BM_Interleaved_Point(benchmark::State& state) {
  TArena arena;
  bench::Interleaved(
      state, kPointQueries,
      [&arena](int i) {
        arena.Used = 0;
        const std::string sql = PointSql(i);
        benchmark::DoNotOptimize(RawQuery(sql.c_str(), nullptr, arena));
      },
      [](int i) { benchmark::DoNotOptimize(Database().Provider->OpenSQL(PointSql(i))); });
}
// The bound point queries interleaved: raw(id, arena) against OpenSQL with the id bound.
template <class Raw>
void InterleavedPointParam(benchmark::State& state, const Raw& raw) {
  TArena arena;
  bench::Interleaved(
      state, kPointQueries,
      [&arena, &raw](int i) {
        arena.Used = 0;
        benchmark::DoNotOptimize(raw(PointId(i), arena));
      },
      [](int i) {
        const std::int64_t id = (i * 7919) % kRows + 1;
        benchmark::DoNotOptimize(Database().Provider->OpenSQL(kPointParamSql, {id}));
      });
}
void BM_Interleaved_PointParam(benchmark::State& state) {
  InterleavedPointParam(state, [](const std::string& id, TArena& arena) {
    return RawQuery(kPointParamSql, &id, arena);
  });
}
void BM_Interleaved_PointParamPrepared(benchmark::State& state) {
  InterleavedPointParam(state, RawPreparedPoint);
}

// Row i of the raw side: the prepared INSERT of the row's text, inside one transaction.
void RawInsertRow(int i) {
  TBenchDatabase& db = Database();
  const TPqApi& api = db.Library.Api();
  if (i == 0) RawExec(db.Conn, "BEGIN");
  const std::vector<std::string>& texts = db.LoadTexts[static_cast<std::size_t>(i)];
  const char* values[6];
  for (std::size_t c = 0; c < 6; ++c) values[c] = texts[c].c_str();
  TPqResult result(api,
                   api.execPrepared(db.Conn, kInsertStatement, 6, values, nullptr, nullptr, 0));
  if (api.resultStatus(result.Get()) != kPgresCommandOk) std::abort();
  if (i + 1 == kLoadRows) RawExec(db.Conn, "COMMIT");
}

void BM_Interleaved_Insert(benchmark::State& state) {
  IDataProvider& provider = *Database().Provider;
  bench::Interleaved(state, kLoadRows, EmptyLoadTables, RawInsertRow, [&provider](int i) {
    if (i == 0) provider.BeginTransaction();
    provider.ExecSQL("INSERT INTO load_provider VALUES ($1, $2, $3, $4, $5, $6)",
                     Database().LoadArguments[static_cast<std::size_t>(i)]);
    if (i + 1 == kLoadRows) provider.CommitTransaction();
  });
  ExpectLoaded("load_raw");
  ExpectLoaded("load_provider");
}

// The provider's bulk load of every row into load_provider.
void ProviderBulkLoad() {
  const InterfacePtr<IBulkLoad> bulk = Database().Provider.Query<IBulkLoad>();
  bulk->BeginBulkLoad("load_provider", {"id", "code", "qty", "price", "label", "flags"});
  for (const std::vector<TVarRec>& row : Database().LoadArguments) bulk->BulkLoadRow(row);
  if (bulk->EndBulkLoad() != kLoadRows) std::abort();
}

// A raw COPY of the rows' text into load_raw, in blocks of the provider's size.
void RawCopy() {
  TBenchDatabase& db = Database();
  const TPqApi& api = db.Library.Api();
  RawExec(db.Conn, "COPY load_raw FROM STDIN", kPgresCopyIn);
  const std::string& text = db.CopyText;
  for (std::size_t at = 0; at < text.size(); at += TPostgresDataProvider::kBulkBlockSize) {
    const std::size_t size = std::min(TPostgresDataProvider::kBulkBlockSize, text.size() - at);
    if (api.putCopyData(db.Conn, text.data() + at, static_cast<int>(size)) != 1) std::abort();
  }
  if (api.putCopyEnd(db.Conn, nullptr) != 1) std::abort();
  const TPqResult ended = NextResult(api, db.Conn);
  if (api.resultStatus(ended.Get()) != kPgresCommandOk) std::abort();
}

void BM_Interleaved_BulkLoad(benchmark::State& state) {
  bench::Interleaved(
      state, 1, EmptyLoadTables, [](int) { RawCopy(); }, [](int) { ProviderBulkLoad(); });
  ExpectLoaded("load_raw");
  ExpectLoaded("load_provider");
}

void BM_Interleaved_BulkLoadPsql(benchmark::State& state) {
  bench::Interleaved(
      state, 1, EmptyLoadTables,
      [](int) {
        if (!Database().Server.Psql("\\copy load_raw FROM '" + Database().CopyFile + "'")) {
          std::abort();
        }
      },
      [](int) { ProviderBulkLoad(); });
  ExpectLoaded("load_raw");
  ExpectLoaded("load_provider");
}

BENCHMARK(BM_Raw_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQLWalk_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQLWalk_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_PointParam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQL_PointParam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSQLReadOnly_PointParam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reconnect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved_Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved_PointParam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPrepared_PointParam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved_PointParamPrepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Interleaved_BulkLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Interleaved_BulkLoadPsql)->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintRatio(const bench::TMeanTimeReporter& reporter, const std::string& label,
                const std::string& c, const std::string& base) {
  const std::optional<double> ratio = reporter.Ratio(c, base);
  if (!ratio) return;
  std::printf("  %-28s %9.3f ms / %9.3f ms = %5.2fx\n", label.c_str(), *reporter.Time(c) * 1e3,
              *reporter.Time(base) * 1e3, *ratio);
}

}  // namespace
}  // namespace tamsora::postgres

int main(int argc, char** argv) {
  using namespace tamsora::postgres;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Database().Start()) return 0;  // no server binaries: nothing to measure
  tamsora::bench::TMeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios of mean times (provider / raw libpq):\n");
  for (const char* workload : {"Large", "Point", "PointParam"}) {
    const std::string w = workload;
    PrintRatio(reporter, w + " OpenSQL", "BM_OpenSQL_" + w, "BM_Raw_" + w);
    PrintRatio(reporter, w + " OpenSQL+walk", "BM_OpenSQLWalk_" + w, "BM_Raw_" + w);
  }
  PrintRatio(reporter, "PointParam ReadOnly/OpenSQL", "BM_OpenSQLReadOnly_PointParam",
             "BM_OpenSQL_PointParam");
  PrintRatio(reporter, "PointParam OpenSQL/prepared", "BM_OpenSQL_PointParam",
             "BM_RawPrepared_PointParam");
  for (const auto& [name, ratio] : reporter.Counter("ratio")) {
    std::printf("  %-28s interleaved, query by query = %5.2fx\n", name.c_str(), ratio);
  }
  // One bound INSERT per row against the bulk load, both through the provider.
  const auto providerTime = [&reporter](const std::string& name) -> std::optional<double> {
    for (const auto& [run, value] : reporter.Counter("provider_us")) {
      if (run == name || run.starts_with(name + "/")) return value;
    }
    return std::nullopt;
  };
  const std::optional<double> perInsert = providerTime("BM_Interleaved_Insert");
  const std::optional<double> bulk = providerTime("BM_Interleaved_BulkLoad");
  if (perInsert && bulk && *bulk > 0) {
    std::printf("  %-28s %9.3f ms / %9.3f ms = %5.2fx faster\n", "bound INSERTs / BulkLoad",
                *perInsert * kLoadRows / 1e3, *bulk / 1e3, *perInsert * kLoadRows / *bulk);
  }
  benchmark::Shutdown();
  return 0;
}
