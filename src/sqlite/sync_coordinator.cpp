#include "sqlite/sync_coordinator.h"

#include <atomic>

#include "common/debug_log.h"
#include "sqlite/sqlite_result_text.h"

namespace tamsora::sqlite {

namespace {

constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

// The signed decimal form in which the diagnostic lines print a token.
std::string SignedText(std::uint32_t token) {
  return std::to_string(static_cast<std::int32_t>(token));
}

}  // namespace

std::string SyncBaseName(std::string_view name8) {
  std::string base(name8);
  for (char& byte : base) {
    if (byte >= 'A' && byte <= 'Z') {
      byte = static_cast<char>(byte - 'A' + 'a');
    } else if (byte == '\\') {
      byte = '-';
    }
  }
  return base;
}

void TSyncCoordinator::Open(std::string_view name8) {
  Release();
  if (name8.empty()) return;
  const std::string base = SyncBaseName(name8);
  Event_ = platform::TNamedEvent::CreateOrOpen(base);
  Word_ = platform::TNamedSharedMemory::CreateOrOpen(base + "_Map", sizeof(std::uint32_t));
}

void TSyncCoordinator::CloseEvent() { Event_.Close(); }

void TSyncCoordinator::Release() {
  Event_.Close();
  Word_.Close();
}

std::uint32_t TSyncCoordinator::TransactionOwner(std::uint32_t ownToken) const {
  if (!Word_.IsOpen()) return ownToken;
  const std::uint32_t owner =
      std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(const_cast<void*>(Word_.Data())))
          .load();
  return owner != 0 ? owner : ownToken;
}

void TSyncCoordinator::PublishOwner(std::uint32_t ownToken) {
  if (!Word_.IsOpen()) return;
  std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(Word_.Data())).store(ownToken);
}

void TSyncCoordinator::ReleaseOwner() {
  if (Word_.IsOpen()) {
    std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(Word_.Data())).store(0);
  }
  Event_.Set();
}

void TSyncCoordinator::WaitForForeignTransaction(std::uint32_t ownToken) {
  if (!Event_.IsOpen()) return;
  const std::uint32_t owner = TransactionOwner(ownToken);
  common::WriteDebugLog("TransactionDB: " + SignedText(owner) +
                        "; SQLiteDB: " + SignedText(ownToken));
  if (owner == ownToken || owner == 0) return;
  common::WriteDebugLog("WaitForSingleObject begin");
  Event_.Wait(kSyncWaitMilliseconds);
  Event_.Reset();
  common::WriteDebugLog("WaitForSingleObject end");
}

int TSyncCoordinator::RetryWhileBusy(int result, const std::function<int()>& call,
                                     std::string_view label) {
  if (!Event_.IsOpen()) return result;
  const std::string endLine = std::string(label) + " -> WaitForSingleObject end";
  for (int round = 0;
       round < kBusyRetryRounds && (result == kSqliteBusy || result == kSqliteLocked); ++round) {
    common::WriteDebugLog(SQLiteResultText(result));
    Event_.Wait(kSyncWaitMilliseconds);
    common::WriteDebugLog(endLine);
    Event_.Reset();
    result = call();
  }
  return result;
}

void TSyncCoordinator::Signal() { Event_.Set(); }

}  // namespace tamsora::sqlite
