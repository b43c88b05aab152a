// The Checkpoint operation of TSQLiteDataProvider: the frames of the write-ahead log copied
// into the database file on demand.
#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include "common/string_utils.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/statement_text.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

using Clock = std::chrono::steady_clock;

// The engine's checkpoint modes, as the pragma takes them.
constexpr std::array<std::string_view, 4> kCheckpointModes = {"PASSIVE", "FULL", "RESTART",
                                                              "TRUNCATE"};

// Pauses between the attempts of a checkpoint that readers are in the way of.
constexpr std::chrono::microseconds kCheckpointFirstPause{250};
constexpr std::chrono::microseconds kCheckpointLongestPause{4000};

}  // namespace

std::int32_t TSQLiteDataProvider::Checkpoint(const std::string& mode) {
  const auto known = std::find_if(
      kCheckpointModes.begin(), kCheckpointModes.end(),
      [&mode](std::string_view name) { return common::TrimmedEqualsNoCase(mode, name); });
  try {
    if (known == kCheckpointModes.end()) {
      throw ESqliteException::Create(0, "Unknown checkpoint mode \"" + SQLForMessage(mode) +
                                            "\": PASSIVE, FULL, RESTART or TRUNCATE.");
    }
  } catch (...) {
    LogCurrentException({});
    throw;
  }
  common::TXQLockGuard guard(ObjectLock());
  const std::string name(*known);
  // A checkpoint that waits for the writers takes its turn among them, outside a transaction.
  const bool takesTurn = name != "PASSIVE" && DBHandle_ && TakesWriteLockAtBegin() &&
                         !EngineInTransaction() && !InTransactionFlag();
  if (!takesTurn) return RunCheckpoint(name);
  Sync_.ClaimOwner(Token_.Value());
  try {
    const std::int32_t left = RunCheckpoint(name);
    Sync_.ReleaseOwner(Token_.Value());
    return left;
  } catch (...) {
    Sync_.ReleaseOwner(Token_.Value());
    throw;
  }
}

std::int32_t TSQLiteDataProvider::RunCheckpoint(const std::string& mode) {
  const std::string sql = "PRAGMA wal_checkpoint(" + mode + ")";
  const auto deadline = Clock::now() + std::chrono::milliseconds(kSyncWaitMilliseconds);
  auto pause = std::chrono::duration_cast<Clock::duration>(kCheckpointFirstPause);
  for (;;) {
    // One row: busy (1 when the checkpoint could not finish), frames in the log, frames
    // copied; -1 and -1 for a file in the rollback journal. Failures are reported there.
    const InterfacePtr<IDataSet> row = QueryStatement(sql);
    const std::int32_t busy = row->GetField(0)->GetAsInteger();
    const std::int32_t frames = row->GetField(1)->GetAsInteger();
    const std::int32_t copied = row->GetField(2)->GetAsInteger();
    const std::int32_t left = frames > copied ? frames - copied : 0;
    if (busy == 0 || mode == "PASSIVE") return left;
    if (Clock::now() >= deadline) {
      try {
        throw ESqliteException::Create(
            0, "Checkpoint " + mode + " could not finish within " +
                   std::to_string(kSyncWaitMilliseconds) + " ms: " + std::to_string(copied) +
                   " of " + std::to_string(frames) +
                   " frames of the write-ahead log were copied; other connections still use it.");
      } catch (...) {
        LogCurrentException(sql);
        throw;
      }
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min<Clock::duration>(pause * 2, kCheckpointLongestPause);
  }
}

}  // namespace tamsora::sqlite
