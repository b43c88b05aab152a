// Benchmarks of the data services: the placeholder expansion on its own, and the data control's
// GetDataSet(ID, Args) against the provider's OpenSQL of the same expanded text, both through the
// real module loaded by a real host (one process, one run; the database is built once, in a
// temporary directory, 10,000 rows x 6 columns).
//
// Functions:
//   BM_ExpandTemplate/N     ExpandTemplate of a template with N blocks (10 to 10,000), half
//                           inside '...' literals with a text argument holding a quote, half
//                           outside quotes with an integer argument; counter time_per_block
//                           (seconds per block: flat when the time is linear in the text length)
//   BM_OpenSQL_Large        IDataProvider::OpenSQL of "select * ... where grp = 'g' and id > 0"
//                           (all 10,000 rows materialised)
//   BM_GetDataSet_Large     IDataControl::GetDataSet of the mapped template of that text, with
//                           its two arguments
//   BM_OpenSQL_Point        10,000 point queries by id through OpenSQL (texts made beforehand)
//   BM_GetDataSet_Point     the same 10,000 queries through GetDataSet(ID, {id})
//   BM_ExpandTemplate_Point the expansion of those 10,000 statements alone (the facade's own
//                           work beyond the lookup and the provider hand-over)
//
// After the run the program prints, per workload, the facade's overhead: the mean time of
// GetDataSet over that of OpenSQL, minus one, in percent (goal: at most 3%), and the share of
// BM_ExpandTemplate_Point in BM_OpenSQL_Point. The runs are
// interleaved in random order; use --benchmark_repetitions to get means over several runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "mean_time_reporter.h"
#include "services/placeholder_expansion.h"
#include "tamsora/data_control.h"
#include "tamsora/data_provider.h"
#include "tamsora/hostkit/host.h"

namespace {

using namespace tamsora;

constexpr std::int32_t kRows = 10000;
constexpr const char* kLargeTemplate =
    "select * from items where grp = '#{Param[0]}' and id > #{Param[1]}";
constexpr const char* kLargeText = "select * from items where grp = 'g' and id > 0";
constexpr const char* kPointTemplate = "select * from items where id = #{Param[0]}";

// The host with the module loaded and the database built, made once for the whole run.
struct TBenchHost {
  TBenchHost()
      : Directory(std::filesystem::temp_directory_path() /
                  ("tamsora_services_bench_" + std::to_string(std::random_device{}()))),
        Host(Options(Directory)) {
    Host.LoadModule(TAMSORA_MODULE_LIBRARY);
    Host.LoadConfiguration(std::string(R"({ "objects": {
        "provider": { "class": "TSQLiteDataProvider", "LibName": ")") +
                           TAMSORA_SQLCIPHER_LIBRARY + R"(", "DataBaseFile": "bench.db" },
        "connection": { "class": "TDBConnection", "ProviderID": "provider" },
        "control": { "class": "TDataControl", "Connection": { "ref": "connection" },
          "SQLMap": [ { "ID": "Large", "SQL": ")" +
                           kLargeTemplate + R"(" },
                      { "ID": "Point", "SQL": ")" +
                           kPointTemplate + R"(" } ] } } })");
    Provider = Host.GetObject<IDataProvider>("provider");
    Control = Host.GetObject<IDataControl>("control");
    Provider->ExecSQL(
        "create table items (id integer primary key, grp text, name text, qty integer, price "
        "real, note text)");
    Provider->BeginTransaction();
    for (std::int32_t id = 1; id <= kRows; ++id) {
      Provider->ExecSQL("insert into items values (" + std::to_string(id) + ", 'g', 'name " +
                        std::to_string(id) + "', " + std::to_string(id % 97) + ", " +
                        std::to_string(id) +
                        ".25, 'a note of some forty characters, more or less')");
    }
    Provider->CommitTransaction();
    for (std::int32_t id = 1; id <= kRows; ++id) {
      PointTexts.push_back("select * from items where id = " + std::to_string(id));
    }
  }
  ~TBenchHost() {
    Control.Reset();
    Provider.Reset();
    Host.UnloadModule();
    std::filesystem::remove_all(Directory);
  }
  static hostkit::THostOptions Options(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    hostkit::THostOptions options;
    options.AppPath = directory.string() + "/";
    return options;
  }

  std::filesystem::path Directory;
  hostkit::THost Host;
  InterfacePtr<IDataProvider> Provider;
  InterfacePtr<IDataControl> Control;
  std::vector<std::string> PointTexts;
};

TBenchHost& Bench() {
  static TBenchHost bench;
  return bench;
}

void BM_ExpandTemplate(benchmark::State& state) {
  const auto blocks = static_cast<std::int32_t>(state.range(0));
  std::string sql = "select * from t where 1 = 1";
  for (std::int32_t i = 0; i < blocks; ++i) {
    sql += i % 2 == 0 ? " and a = '#{Param[0]}'" : " and b = #{Param[1]}";
  }
  const std::string text = "it's";
  const std::vector<TVarRec> args = {text, std::int32_t{42}};
  for (auto _ : state) {
    std::string expanded = services::ExpandTemplate(sql, TArgs(args));
    benchmark::DoNotOptimize(expanded);
  }
  state.counters["time_per_block"] = benchmark::Counter(
      blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExpandTemplate)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_OpenSQL_Large(benchmark::State& state) {
  IDataProvider& provider = *Bench().Provider;
  for (auto _ : state) {
    auto data = provider.OpenSQL(kLargeText);
    benchmark::DoNotOptimize(data.Get());
  }
}
BENCHMARK(BM_OpenSQL_Large)->Unit(benchmark::kMillisecond);

void BM_GetDataSet_Large(benchmark::State& state) {
  IDataControl& control = *Bench().Control;
  const std::string group = "g";
  const std::vector<TVarRec> args = {group, std::int32_t{0}};
  for (auto _ : state) {
    auto data = control.GetDataSet("Large", TArgs(args));
    benchmark::DoNotOptimize(data.Get());
  }
}
BENCHMARK(BM_GetDataSet_Large)->Unit(benchmark::kMillisecond);

void BM_OpenSQL_Point(benchmark::State& state) {
  IDataProvider& provider = *Bench().Provider;
  const std::vector<std::string>& texts = Bench().PointTexts;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto data = provider.OpenSQL(text);
      benchmark::DoNotOptimize(data.Get());
    }
  }
}
BENCHMARK(BM_OpenSQL_Point)->Unit(benchmark::kMillisecond);

void BM_GetDataSet_Point(benchmark::State& state) {
  IDataControl& control = *Bench().Control;
  for (auto _ : state) {
    for (std::int32_t id = 1; id <= kRows; ++id) {
      const TVarRec args[] = {id};
      auto data = control.GetDataSet("Point", TArgs(std::span<const TVarRec>(args)));
      benchmark::DoNotOptimize(data.Get());
    }
  }
}
BENCHMARK(BM_GetDataSet_Point)->Unit(benchmark::kMillisecond);

void BM_ExpandTemplate_Point(benchmark::State& state) {
  for (auto _ : state) {
    for (std::int32_t id = 1; id <= kRows; ++id) {
      const TVarRec args[] = {id};
      std::string expanded =
          services::ExpandTemplate(kPointTemplate, TArgs(std::span<const TVarRec>(args)));
      benchmark::DoNotOptimize(expanded);
    }
  }
}
BENCHMARK(BM_ExpandTemplate_Point)->Unit(benchmark::kMillisecond);

void PrintOverhead(const tamsora::bench::TMeanTimeReporter& reporter, const std::string& workload) {
  const std::string facade = "BM_GetDataSet_" + workload;
  const std::string provider = "BM_OpenSQL_" + workload;
  const std::optional<double> ratio = reporter.Ratio(facade, provider);
  if (!ratio) return;
  std::printf("  %-6s GetDataSet %9.3f ms / OpenSQL %9.3f ms: overhead %+6.2f%% (goal <= 3%%)\n",
              workload.c_str(), *reporter.Time(facade) * 1e3, *reporter.Time(provider) * 1e3,
              (*ratio - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  // The facade and the provider runs alternate (in a random order), so that neither gains from
  // running later; a flag on the command line still decides.
  std::vector<char*> arguments(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  Bench();  // load the module and build the database before any timing
  tamsora::bench::TMeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThe facade's overhead over the provider on the same expanded text:\n");
  PrintOverhead(reporter, "Large");
  PrintOverhead(reporter, "Point");
  if (const auto share = reporter.Ratio("BM_ExpandTemplate_Point", "BM_OpenSQL_Point")) {
    std::printf("  Point  expansion alone %9.3f ms: %5.2f%% of OpenSQL\n",
                *reporter.Time("BM_ExpandTemplate_Point") * 1e3, *share * 100.0);
  }
  benchmark::Shutdown();
  return 0;
}
