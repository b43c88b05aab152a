// Cross-process coordination of providers on one database file (SyncProcess on), measured with
// a second process: this binary started again as a peer ("--sync-peer <library> <file>").
//
// BM_CommitToStatementLatency: this process (A) holds a transaction; the peer (B) starts a
//   statement, which waits because the shared word names A; A commits. One iteration is the
//   time from A calling CommitTransaction to B's statement having run, read from the monotonic
//   clock that both processes share. Prints the median, 90th percentile and largest latency in
//   microseconds (goal: median under 1000 us, against the 5000 ms bound of a wait), A's commit
//   alone (its journal writes and syncs are part of the latency), and the wake: from the moment
//   the commit clears the shared word (an observer thread spins on it) to B's statement having
//   run. TAMSORA_BENCH_DIR chooses the directory of the file (default: the temp directory).
// BM_AlternatingWriteTransactions: both processes run write transactions (BEGIN, INSERT, COMMIT
//   through the provider's transaction operations) on the file at the same time. Prints the
//   transactions per second of both together, how many statements failed busy, and how many
//   transactions stalled for more than a second (a wait that ran into its 5000 ms bound) and the
//   longest one.
//
// The peer answers one line per command: "stmt" -> the clock after a statement, in ns;
// "txn N" -> "<busy failures> <other failures> <longest ms> <stalled>" after N transactions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/interfaced_object.h"
#include "platform/child_process.h"
#include "platform/named_event.h"
#include "platform/named_shared_memory.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sync_coordinator.h"
#include "tamsora/sqlite_exception.h"

namespace {

using tamsora::ESqliteException;
using tamsora::IDataProvider;
using tamsora::InterfacePtr;
using tamsora::sqlite::TSQLiteDataProvider;

constexpr const char* kBusyMessage = "Could not move step, SQLite is Busy.";

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

InterfacePtr<IDataProvider> OpenProvider(const std::string& library, const std::string& file) {
  auto* provider = tamsora::common::NewObject<TSQLiteDataProvider>();
  InterfacePtr<IDataProvider> reference(provider);
  provider->SetLibName(library);
  provider->SetDataBaseFile(file);
  provider->SetSyncProcess(true);
  reference->SetActive(true);
  return reference;
}

// What a run of write transactions met.
struct TWriteOutcome {
  int Busy = 0;          // statements that failed "Could not move step, SQLite is Busy."
  int Other = 0;         // statements that failed otherwise
  double LongestMs = 0;  // the longest transaction
  int Stalled = 0;       // transactions that took longer than a second (a wait ran out)
};

// Runs count write transactions.
TWriteOutcome WriteTransactions(IDataProvider& provider, int count, const char* who) {
  TWriteOutcome outcome;
  int& busy = outcome.Busy;
  int& other = outcome.Other;
  const std::string insert = std::string("INSERT INTO t VALUES ('") + who + "', 1)";
  for (int index = 0; index < count; ++index) {
    const std::int64_t start = Now();
    try {
      provider.BeginTransaction();
      provider.ExecSQL(insert);
      provider.CommitTransaction();
    } catch (const ESqliteException& error) {
      ++(std::strcmp(error.what(), kBusyMessage) == 0 ? busy : other);
      try {
        provider.RollbackTransaction();
      } catch (const ESqliteException&) {
        ++other;
      }
    }
    const double milliseconds = static_cast<double>(Now() - start) / 1e6;
    outcome.LongestMs = std::max(outcome.LongestMs, milliseconds);
    if (milliseconds > 1000) ++outcome.Stalled;
  }
  return outcome;
}

int RunPeer(const std::string& library, const std::string& file) {
  InterfacePtr<IDataProvider> provider = OpenProvider(library, file);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "stmt") {
      provider->ExecSQL("SELECT 1 FROM t WHERE 0");
      std::cout << Now() << std::endl;
    } else if (line.starts_with("txn ")) {
      const TWriteOutcome outcome = WriteTransactions(*provider, std::stoi(line.substr(4)), "B");
      std::cout << outcome.Busy << " " << outcome.Other << " " << outcome.LongestMs << " "
                << outcome.Stalled << std::endl;
    } else {
      std::cout << "unknown" << std::endl;
    }
  }
  return 0;
}

// The database file and the peer, shared by the benchmarks of one run.
struct TSetting {
  std::string Library = TAMSORA_SQLCIPHER_LIBRARY;
  std::filesystem::path Directory;
  std::string File;
  tamsora::platform::TChildProcess Peer;
  InterfacePtr<IDataProvider> Provider;

  TSetting() {
    const char* chosen = std::getenv("TAMSORA_BENCH_DIR");
    Directory = (chosen != nullptr ? std::filesystem::path(chosen)
                                   : std::filesystem::temp_directory_path()) /
                ("tamsora-sync-bench-" + std::to_string(Now()));
    std::filesystem::create_directories(Directory);
    File = (Directory / "bench.db").string();
    Provider = OpenProvider(Library, File);
    Provider->ExecSQL("CREATE TABLE t (who TEXT, n INTEGER)");
    Peer = tamsora::platform::TChildProcess::Start(
        std::filesystem::read_symlink("/proc/self/exe").string(), {"--sync-peer", Library, File});
  }
  ~TSetting() {
    Peer.CloseInput();
    Peer.Wait();
    Provider = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
  }
};

// Owned by main for the run of the benchmarks.
TSetting* CurrentSetting = nullptr;

TSetting& Setting() { return *CurrentSetting; }

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

void BM_CommitToStatementLatency(benchmark::State& state) {
  TSetting& setting = Setting();
  const std::string base = tamsora::sqlite::SyncBaseName(setting.File);
  auto event = tamsora::platform::TNamedEvent::CreateOrOpen(base);
  auto word = tamsora::platform::TNamedSharedMemory::CreateOrOpen(base + "_Map", 4);
  const std::atomic_ref<std::uint32_t> owner(*static_cast<std::uint32_t*>(word.Data()));
  std::vector<double> latencies;
  std::vector<double> wakes;
  std::vector<double> commits;
  int timeouts = 0;
  for (auto _ : state) {
    setting.Provider->BeginTransaction();
    setting.Provider->ExecSQL("INSERT INTO t VALUES ('A', 1)");
    // The peer's own last statement set the event; clear it so B really waits for the commit.
    event.Reset();
    setting.Peer.WriteLine("stmt");
    // Give B time to reach its wait (outside the measured span).
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The word is cleared right before the event is set: an observer spinning on it sees the
    // moment the commit lets the waiter go.
    std::int64_t released = 0;
    std::thread observer([&] {
      while (owner.load() != 0) {
      }
      released = Now();
    });
    const std::int64_t commitStart = Now();
    setting.Provider->CommitTransaction();
    const std::int64_t commitEnd = Now();
    observer.join();
    const std::int64_t statementDone = std::stoll(setting.Peer.ReadLine(30000).value_or("0"));
    const double latency = static_cast<double>(statementDone - commitStart) / 1000.0;
    if (latency > 4'000'000) ++timeouts;
    latencies.push_back(latency);
    wakes.push_back(static_cast<double>(statementDone - released) / 1000.0);
    commits.push_back(static_cast<double>(commitEnd - commitStart) / 1000.0);
    state.SetIterationTime(latency / 1e6);
  }
  state.counters["median_us"] = Percentile(latencies, 0.5);
  state.counters["p90_us"] = Percentile(latencies, 0.9);
  state.counters["max_us"] = Percentile(latencies, 1.0);
  state.counters["commit_median_us"] = Percentile(commits, 0.5);
  state.counters["wake_median_us"] = Percentile(wakes, 0.5);
  state.counters["wake_p90_us"] = Percentile(wakes, 0.9);
  state.counters["timeouts"] = timeouts;
}
BENCHMARK(BM_CommitToStatementLatency)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_AlternatingWriteTransactions(benchmark::State& state) {
  TSetting& setting = Setting();
  const int perProcess = static_cast<int>(state.range(0));
  int busy = 0;
  int other = 0;
  double longest = 0;
  int stalled = 0;
  for (auto _ : state) {
    setting.Peer.WriteLine("txn " + std::to_string(perProcess));
    const TWriteOutcome own = WriteTransactions(*setting.Provider, perProcess, "A");
    std::istringstream answer(setting.Peer.ReadLine(600000).value_or("-1 -1 0 0"));
    TWriteOutcome peer;
    answer >> peer.Busy >> peer.Other >> peer.LongestMs >> peer.Stalled;
    stalled += own.Stalled + peer.Stalled;
    busy += own.Busy + peer.Busy;
    other += own.Other + peer.Other;
    longest = std::max({longest, own.LongestMs, peer.LongestMs});
  }
  const double transactions =
      static_cast<double>(2 * perProcess) * static_cast<double>(state.iterations());
  state.counters["txn_per_s"] = benchmark::Counter(transactions, benchmark::Counter::kIsRate);
  state.counters["busy_failures"] = busy;
  state.counters["other_failures"] = other;
  state.counters["longest_txn_ms"] = longest;
  state.counters["stalled_txn"] = stalled;
}
BENCHMARK(BM_AlternatingWriteTransactions)
    ->Arg(200)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sync-peer") return RunPeer(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  const auto setting = std::make_unique<TSetting>();
  CurrentSetting = setting.get();
  benchmark::RunSpecifiedBenchmarks();
  CurrentSetting = nullptr;
  benchmark::Shutdown();
  return 0;
}
