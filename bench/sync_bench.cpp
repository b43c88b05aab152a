// Cross-process coordination of providers on one database file, measured with real processes:
// this binary started again as a peer ("--sync-peer <library> <file>" or "--sync-load ...").
//
// BM_CommitToStatementLatency: this process (A) holds a transaction; the peer (B) starts a
//   statement, which waits because the shared word names A; A commits. One iteration is the
//   time from A calling CommitTransaction to B's statement having run, read from the monotonic
//   clock that both processes share. Prints the median, 90th percentile and largest latency in
//   microseconds (goal: median under 1000 us, against the 5000 ms bound of a wait), A's commit
//   alone (its journal writes and syncs are part of the latency), and the wake: from the moment
//   the commit clears the shared word (an observer thread spins on it) to B's statement having
//   run. TAMSORA_BENCH_DIR chooses the directory of the file (default: the temp directory).
// BM_ContendedTransactions/<load>/<processes>/<sync>/<journal>: <processes> peer processes (2,
//   4, 8), one provider each with SyncProcess <sync> (1 True, 0 False) and JournalMode <journal>
//   (0 Delete: the rollback journal; 1 WAL), run transactions on one fresh file at the same time
//   for TAMSORA_SYNC_BENCH_SECONDS seconds (default 0.2; the full table uses 10 or 30). The file is
//   encrypted (a key), so a connection's first read derives the key while it holds the shared lock.
//   Load 0 "mixed": BEGIN, a read of the rows so far, an INSERT, COMMIT, then a read outside the
//   transaction; load 1 "write-only": BEGIN, INSERT, COMMIT, back to back, so the processes
//   alternate on the write lock; load 2 "churn": one process runs the write-only load while the
//   others are short-lived clients: each opens a fresh provider, runs one read and ends, and the
//   next one starts at once in its place; load 3 "read-mostly": three of every four transactions of
//   each process are a read outside a transaction (a count and a max over the last 100 rows: a
//   read of the same cost however many rows the writers have added, so that a mode whose
//   writers are faster does not read slower for it), the fourth is BEGIN, INSERT, COMMIT; load 4
//   "readers": three of every four processes (the second, third and fourth of each four; of two
//   processes, the second) only read, as in read-mostly, back to back, and the others run the
//   write-only load. A failed transaction is rolled back and the next one started. Prints the
//   committed transactions per second of all processes together (txn_per_s; for read-mostly and
//   readers, the reads count as transactions, and reads_per_s gives them alone), the statements
//   that failed "Could not move step, SQLite is Busy." (busy_failures) and otherwise
//   (other_failures), the transactions (and, for churn, the clients' reads) that took longer than a
//   second (stalls_over_1s), the longest one (worst_ms), for churn the clients' reads per second
//   (reads_per_s), and rows_lost: committed transactions minus the rows found in the file
//   afterwards (0 means nothing lost or duplicated; each committed transaction adds exactly one
//   row), and the mean time of a COMMIT that succeeded (commit_ms, its syncs included) and the
//   share of the run that the processes together spent in COMMITs (commit_share: near 1 or above
//   where write transactions take turns, the engine's commits follow each other back to back and
//   bound the load; well below 1, the waits between them do). Compare the sync 1 rows with the sync
//   0 rows, and journal 1 with journal 0 (goal for readers at 4 and 8 processes, sync 1: journal 1
//   at least 3 times journal 0's txn_per_s, no stall).
//
// The latency peer answers one line per command: "stmt" -> the clock after a statement, in ns.
// A load peer prints "ready", waits for "go", runs, then prints
// "<committed> <busy failures> <other failures> <stalls> <worst ms> <reads> <commit ms>". A churn
// client
// ("--sync-read ...") opens, reads once and prints "ok <ms>" or "error <ms> <message>".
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
using tamsora::IDataSet;
using tamsora::InterfacePtr;
using tamsora::sqlite::TJournalMode;
using tamsora::sqlite::TSQLiteDataProvider;

constexpr const char* kBusyMessage = "Could not move step, SQLite is Busy.";
// The key of every file of the contended runs.
constexpr const char* kLoadKey = "sync bench key";

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// This benchmark's program file, which the peers run.
std::string SelfProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

InterfacePtr<IDataProvider> OpenProvider(const std::string& library, const std::string& file,
                                         bool syncProcess = true, const std::string& key = {},
                                         TJournalMode journalMode = TJournalMode::Delete) {
  auto* provider = tamsora::common::NewObject<TSQLiteDataProvider>();
  InterfacePtr<IDataProvider> reference(provider);
  provider->SetLibName(library);
  provider->SetDataBaseFile(file);
  provider->SetSyncProcess(syncProcess);
  provider->SetPassword(key);
  provider->SetJournalMode(journalMode);
  reference->SetActive(true);
  return reference;
}

// What a run of transactions met.
struct TLoadOutcome {
  std::int64_t Committed = 0;
  std::int64_t Busy = 0;     // statements that failed "Could not move step, SQLite is Busy."
  std::int64_t Other = 0;    // statements that failed otherwise
  std::int64_t Stalled = 0;  // transactions that took longer than a second
  double WorstMs = 0;        // the longest transaction, failed or not
  std::int64_t Reads = 0;    // reads of the read-mostly load that succeeded
  double CommitMs = 0;       // the time spent in the COMMITs that succeeded, in all
};

// ReadOnly is the load of the reading processes of Readers only.
enum class TLoad { Mixed = 0, WriteOnly = 1, Churn = 2, ReadMostly = 3, Readers = 4, ReadOnly = 5 };

// Runs transactions of load until the clock passes end; every committed one adds one row.
TLoadOutcome RunLoad(IDataProvider& provider, TLoad load, std::int64_t end,
                     const std::string& who) {
  TLoadOutcome outcome;
  std::int64_t sequence = 0;
  auto count = [&outcome](const ESqliteException& error) {
    ++(std::strcmp(error.what(), kBusyMessage) == 0 ? outcome.Busy : outcome.Other);
  };
  for (std::int64_t round = 0; Now() < end; ++round) {
    const std::int64_t start = Now();
    const auto took = [&outcome, start] {
      const double milliseconds = static_cast<double>(Now() - start) / 1e6;
      outcome.WorstMs = std::max(outcome.WorstMs, milliseconds);
      if (milliseconds > 1000) ++outcome.Stalled;
    };
    if (load == TLoad::ReadOnly || (load == TLoad::ReadMostly && round % 4 != 0)) {
      try {
        provider.OpenSQL(
            "SELECT count(*), max(n) FROM (SELECT n FROM t ORDER BY rowid DESC LIMIT 100)");
        ++outcome.Reads;
      } catch (const ESqliteException& error) {
        count(error);
      }
      took();
      continue;
    }
    try {
      provider.BeginTransaction();
      if (load == TLoad::Mixed)
        provider.OpenSQL("SELECT count(*) FROM t WHERE who = '" + who + "'");
      provider.ExecSQL("INSERT INTO t VALUES ('" + who + "', " + std::to_string(sequence++) + ")");
      const std::int64_t commitStart = Now();
      provider.CommitTransaction();
      outcome.CommitMs += static_cast<double>(Now() - commitStart) / 1e6;
      ++outcome.Committed;
    } catch (const ESqliteException& error) {
      count(error);
      try {
        provider.RollbackTransaction();
      } catch (const ESqliteException& rollbackError) {
        count(rollbackError);
      }
    }
    took();
    if (load == TLoad::Mixed) {
      try {
        provider.OpenSQL("SELECT max(n) FROM t");
      } catch (const ESqliteException& error) {
        count(error);
      }
    }
  }
  return outcome;
}

// A load peer: opens a provider, waits for "go", runs for the given seconds, reports.
int RunLoadPeer(const std::string& library, const std::string& file, bool syncProcess,
                TJournalMode journalMode, TLoad load, double seconds, const std::string& who) {
  InterfacePtr<IDataProvider> provider =
      OpenProvider(library, file, syncProcess, kLoadKey, journalMode);
  std::cout << "ready" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") return 1;
  const TLoadOutcome outcome =
      RunLoad(*provider, load, Now() + static_cast<std::int64_t>(seconds * 1e9), who);
  std::cout << outcome.Committed << " " << outcome.Busy << " " << outcome.Other << " "
            << outcome.Stalled << " " << outcome.WorstMs << " " << outcome.Reads << " "
            << outcome.CommitMs << std::endl;
  return 0;
}

// A churn client: a fresh provider, one read outside a transaction, its time (open included).
int RunChurnClient(const std::string& library, const std::string& file, bool syncProcess,
                   TJournalMode journalMode) {
  const std::int64_t start = Now();
  const auto elapsedMs = [start] { return static_cast<double>(Now() - start) / 1e6; };
  try {
    OpenProvider(library, file, syncProcess, kLoadKey, journalMode)
        ->OpenSQL("SELECT count(*) FROM t");
  } catch (const ESqliteException& error) {
    std::cout << "error " << elapsedMs() << " " << error.what() << std::endl;
    return 0;
  }
  std::cout << "ok " << elapsedMs() << std::endl;
  return 0;
}

int RunPeer(const std::string& library, const std::string& file) {
  InterfacePtr<IDataProvider> provider = OpenProvider(library, file);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "stmt") {
      provider->ExecSQL("SELECT 1 FROM t WHERE 0");
      std::cout << Now() << std::endl;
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
    Peer = tamsora::platform::TChildProcess::Start(SelfProgram(), {"--sync-peer", Library, File});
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
  auto word = tamsora::platform::TNamedSharedMemory::CreateOrOpen(
      base + "_Map", tamsora::sqlite::kSyncWordObjectSize);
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

// The run length of each BM_ContendedTransactions run, in seconds.
double LoadSeconds() {
  const char* chosen = std::getenv("TAMSORA_SYNC_BENCH_SECONDS");
  const double seconds = chosen != nullptr ? std::atof(chosen) : 0.0;
  return seconds > 0 ? seconds : 0.2;
}

// Churn clients started one after another, until the clock passes end, in one slot.
TLoadOutcome RunChurnSlot(const std::string& library, const std::string& file, bool syncProcess,
                          const std::string& journal, std::int64_t end) {
  TLoadOutcome outcome;
  while (Now() < end) {
    tamsora::platform::TChildProcess client = tamsora::platform::TChildProcess::Start(
        SelfProgram(), {"--sync-read", library, file, syncProcess ? "1" : "0", journal});
    std::istringstream answer(client.ReadLine(120000).value_or("error 0 no answer"));
    client.Wait();
    std::string verdict;
    double milliseconds = 0;
    answer >> verdict >> milliseconds;
    if (verdict == "ok") {
      ++outcome.Committed;
    } else {
      std::string message;
      std::getline(answer >> std::ws, message);
      ++(message == kBusyMessage ? outcome.Busy : outcome.Other);
    }
    outcome.WorstMs = std::max(outcome.WorstMs, milliseconds);
    if (milliseconds > 1000) ++outcome.Stalled;
  }
  return outcome;
}

void BM_ContendedTransactions(benchmark::State& state) {
  TSetting& setting = Setting();
  const auto load = static_cast<TLoad>(state.range(0));
  const auto processes = static_cast<int>(state.range(1));
  const bool syncProcess = state.range(2) != 0;
  const std::string journal = std::to_string(state.range(3));
  const TJournalMode journalMode = state.range(3) != 0 ? TJournalMode::WAL : TJournalMode::Delete;
  const double seconds = LoadSeconds();
  // Churn: one writer; the other processes are the slots of the short-lived clients.
  const int loadPeers = load == TLoad::Churn ? 1 : processes;
  const auto peerLoad = [load](int index) {
    if (load == TLoad::Churn) return TLoad::WriteOnly;
    if (load == TLoad::Readers) return index % 4 == 0 ? TLoad::WriteOnly : TLoad::ReadOnly;
    return load;
  };
  TLoadOutcome total;
  std::int64_t reads = 0;
  std::int64_t rows = 0;
  double elapsed = 0;
  const auto add = [&total](const TLoadOutcome& outcome) {
    total.Busy += outcome.Busy;
    total.Other += outcome.Other;
    total.Stalled += outcome.Stalled;
    total.WorstMs = std::max(total.WorstMs, outcome.WorstMs);
  };
  for (auto _ : state) {
    std::string name = "load-";  // appended, not "..." + text (a GCC 12 -Wrestrict false alarm)
    name += std::to_string(Now());
    name += ".db";
    const std::string file = (setting.Directory / name).string();
    // Created in the journal mode of the run, so that no peer converts the file as it starts.
    OpenProvider(setting.Library, file, false, kLoadKey, journalMode)
        ->ExecSQL("CREATE TABLE t (who TEXT, n INTEGER)");
    std::vector<tamsora::platform::TChildProcess> peers;
    for (int index = 0; index < loadPeers; ++index) {
      peers.push_back(tamsora::platform::TChildProcess::Start(
          SelfProgram(),
          {"--sync-load", setting.Library, file, syncProcess ? "1" : "0", journal,
           std::to_string(static_cast<int>(peerLoad(index))), std::to_string(seconds),
           std::string("p").append(std::to_string(index))}));
    }
    bool ready = true;
    for (auto& peer : peers) ready = ready && peer.ReadLine(30000).value_or("") == "ready";
    if (!ready) {
      state.SkipWithError("a peer did not start");
      break;
    }
    const std::int64_t start = Now();
    for (auto& peer : peers) peer.WriteLine("go");
    std::vector<TLoadOutcome> slotOutcomes(static_cast<std::size_t>(processes - loadPeers));
    std::vector<std::thread> slots;
    for (auto& outcome : slotOutcomes) {
      slots.emplace_back([&outcome, &setting, &file, &journal, syncProcess, start, seconds] {
        outcome = RunChurnSlot(setting.Library, file, syncProcess, journal,
                               start + static_cast<std::int64_t>(seconds * 1e9));
      });
    }
    for (auto& peer : peers) {
      std::istringstream answer(
          peer.ReadLine(static_cast<std::uint32_t>(seconds * 1000) + 120000).value_or(""));
      TLoadOutcome outcome;
      answer >> outcome.Committed >> outcome.Busy >> outcome.Other >> outcome.Stalled >>
          outcome.WorstMs >> outcome.Reads >> outcome.CommitMs;
      total.CommitMs += outcome.CommitMs;
      total.Committed += outcome.Committed;
      reads += outcome.Reads;
      add(outcome);
    }
    for (auto& slot : slots) slot.join();
    for (const auto& outcome : slotOutcomes) {
      reads += outcome.Committed;
      add(outcome);
    }
    elapsed += static_cast<double>(Now() - start) / 1e9;
    for (auto& peer : peers) peer.Wait();
    const InterfacePtr<IDataSet> counted =
        OpenProvider(setting.Library, file, false, kLoadKey)->OpenSQL("SELECT count(*) FROM t");
    rows += std::stoll(counted->GetField(0)->GetAsString());
  }
  const bool readsCount = load == TLoad::ReadMostly || load == TLoad::Readers;
  const std::int64_t transactions = total.Committed + (readsCount ? reads : 0);
  state.counters["txn_per_s"] = static_cast<double>(transactions) / elapsed;
  if (load == TLoad::Churn || readsCount) {
    state.counters["reads_per_s"] = static_cast<double>(reads) / elapsed;
  }
  state.counters["busy_failures"] = static_cast<double>(total.Busy);
  state.counters["other_failures"] = static_cast<double>(total.Other);
  state.counters["stalls_over_1s"] = static_cast<double>(total.Stalled);
  state.counters["worst_ms"] = total.WorstMs;
  state.counters["rows_lost"] = static_cast<double>(total.Committed - rows);
  if (total.Committed > 0) {
    state.counters["commit_ms"] = total.CommitMs / static_cast<double>(total.Committed);
    state.counters["commit_share"] = total.CommitMs / 1000 / elapsed;
  }
}
BENCHMARK(BM_ContendedTransactions)
    ->ArgNames({"load", "processes", "sync", "journal"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {2, 4, 8}, {1, 0}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sync-peer") return RunPeer(argv[2], argv[3]);
  // The journal argument: "1" write-ahead logging, "0" the rollback journal.
  const auto journalMode = [](const char* argument) {
    return std::string(argument) == "1" ? TJournalMode::WAL : TJournalMode::Delete;
  };
  if (argc == 6 && std::string(argv[1]) == "--sync-read") {
    return RunChurnClient(argv[2], argv[3], std::string(argv[4]) == "1", journalMode(argv[5]));
  }
  if (argc == 9 && std::string(argv[1]) == "--sync-load") {
    return RunLoadPeer(argv[2], argv[3], std::string(argv[4]) == "1", journalMode(argv[5]),
                       static_cast<TLoad>(std::stoi(argv[6])), std::atof(argv[7]), argv[8]);
  }
  benchmark::Initialize(&argc, argv);
  const auto setting = std::make_unique<TSetting>();
  CurrentSetting = setting.get();
  benchmark::RunSpecifiedBenchmarks();
  CurrentSetting = nullptr;
  benchmark::Shutdown();
  return 0;
}
