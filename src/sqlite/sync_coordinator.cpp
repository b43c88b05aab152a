#include "sqlite/sync_coordinator.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "common/debug_log.h"
#include "platform/connection_token.h"
#include "platform/shared_word.h"
#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_result_text.h"

namespace tamsora::sqlite {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait on the word looks whether the recorded owner's process still runs.
constexpr std::chrono::milliseconds kOwnerCheckInterval{100};
// How often a busy retry's wait on the event looks whether the recorded owner changed (a wake
// of the event may have been taken away by another waiter's reset).
constexpr std::chrono::milliseconds kRetryCheckInterval{10};
// The pauses between the tries of a write transaction's busy call: the first, doubled after
// each try up to the longest.
constexpr std::chrono::microseconds kReaderRetryFirstPause{250};
constexpr std::chrono::microseconds kReaderRetryLongestPause{4000};

// The signed decimal form in which the diagnostic lines print a token.
std::string SignedText(std::uint32_t token) {
  return std::to_string(static_cast<std::int32_t>(token));
}

std::atomic_ref<std::uint32_t> Shared(std::uint32_t* value) {
  return std::atomic_ref<std::uint32_t>(*value);
}

// A token of another connection whose process has ended (the own process always runs).
bool HolderEnded(std::uint32_t token) {
  return !platform::TConnectionToken::HolderIsRunning(token);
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

std::string TSyncCoordinator::Open(std::string_view name8) {
  Release();
  if (name8.empty()) return {};
  const std::string base = SyncBaseName(name8);
  Event_ = platform::TNamedEvent::CreateOrOpen(base);
  Word_ = platform::TNamedSharedMemory::CreateOrOpen(base + "_Map", kSyncWordObjectSize);
  std::string failures;
  for (const std::string* error : {&Event_.Error(), &Word_.Error()}) {
    if (error->empty()) continue;
    if (!failures.empty()) failures += '\r';
    failures += *error;
  }
  return failures;
}

void TSyncCoordinator::CloseEvent() { Event_.Close(); }

void TSyncCoordinator::Release() {
  Event_.Close();
  Word_.Close();
  HandOffUntil_ = {};
  TurnStart_ = {};
}

std::uint32_t* TSyncCoordinator::Word() { return static_cast<std::uint32_t*>(Word_.Data()); }

std::uint32_t* TSyncCoordinator::Next() { return Word() + 1; }

std::uint32_t* TSyncCoordinator::Ends() { return Word() + 2; }

std::uint32_t* TSyncCoordinator::ClaimerSlots() { return Word() + 3; }

std::size_t TSyncCoordinator::RecordedClaimers() const {
  if (!Word_.IsOpen()) return 0;
  const auto* slots = static_cast<const std::uint32_t*>(Word_.Data()) + 3;
  std::size_t count = 0;
  for (std::size_t slot = 0; slot < kSyncClaimerSlots; ++slot) {
    if (std::atomic_ref<const std::uint32_t>(slots[slot]).load() != 0) ++count;
  }
  return count;
}

std::size_t TSyncCoordinator::RecordClaimer(std::uint32_t ownToken) {
  for (std::size_t slot = 0; slot < kSyncClaimerSlots; ++slot) {
    std::uint32_t free = 0;
    if (Shared(ClaimerSlots() + slot).compare_exchange_strong(free, ownToken)) return slot;
  }
  return kSyncClaimerSlots;
}

void TSyncCoordinator::ForgetClaimer(std::size_t slot, std::uint32_t ownToken) {
  if (slot >= kSyncClaimerSlots) return;
  std::uint32_t self = ownToken;
  Shared(ClaimerSlots() + slot).compare_exchange_strong(self, 0);
}

bool TSyncCoordinator::OthersClaim(std::uint32_t ownToken) {
  for (std::size_t slot = 0; slot < kSyncClaimerSlots; ++slot) {
    const std::uint32_t claimer = Shared(ClaimerSlots() + slot).load();
    if (claimer != 0 && claimer != ownToken) return true;
  }
  return false;
}

void TSyncCoordinator::ClearEndedClaimers() {
  for (std::size_t slot = 0; slot < kSyncClaimerSlots; ++slot) {
    std::uint32_t claimer = Shared(ClaimerSlots() + slot).load();
    if (claimer != 0 && HolderEnded(claimer)) {
      Shared(ClaimerSlots() + slot).compare_exchange_strong(claimer, 0);
    }
  }
}

std::uint32_t TSyncCoordinator::TransactionOwner(std::uint32_t ownToken) const {
  if (!Word_.IsOpen()) return ownToken;
  const std::uint32_t owner =
      std::atomic_ref<const std::uint32_t>(*static_cast<const std::uint32_t*>(Word_.Data())).load();
  return owner != 0 ? owner : ownToken;
}

void TSyncCoordinator::WakeWordWaiters() { platform::WakeWordWaiters(Word()); }

void TSyncCoordinator::TransactionEnded() {
  Shared(Ends()).fetch_add(1);
  WakeWordWaiters();
}

bool TSyncCoordinator::ClearEndedOwner(std::uint32_t owner) {
  std::uint32_t expected = owner;
  if (!Shared(Word()).compare_exchange_strong(expected, 0)) return false;
  TransactionEnded();
  Event_.Set();
  return true;
}

void TSyncCoordinator::WaitForRecordedTransaction(std::uint32_t owner, std::uint32_t ends,
                                                  Clock::time_point deadline) {
  // The owner may end its transaction and claim the word again before this connection looks:
  // the count of ends tells that the transaction it waited for is over.
  while (Shared(Word()).load() == owner && Shared(Ends()).load() == ends &&
         Clock::now() < deadline) {
    platform::WaitWhileWordEquals(
        Word(), owner, std::min<Clock::duration>(deadline - Clock::now(), kOwnerCheckInterval));
    if (Shared(Word()).load() == owner && HolderEnded(owner)) ClearEndedOwner(owner);
  }
}

void TSyncCoordinator::WaitForForeignTransaction(std::uint32_t ownToken, bool mayWait) {
  if (!Event_.IsOpen()) return;
  // Read before the owner: an end after this read ends the wait.
  const std::uint32_t ends = Word_.IsOpen() ? Shared(Ends()).load() : 0;
  const std::uint32_t owner = TransactionOwner(ownToken);
  common::WriteDebugLog("TransactionDB: " + SignedText(owner) +
                        "; SQLiteDB: " + SignedText(ownToken));
  if (!mayWait || owner == ownToken || !Word_.IsOpen()) return;
  if (HolderEnded(owner)) {
    ClearEndedOwner(owner);
    return;
  }
  common::WriteDebugLog("WaitForSingleObject begin");
  WaitForRecordedTransaction(owner, ends,
                             Clock::now() + std::chrono::milliseconds(kSyncWaitMilliseconds));
  common::WriteDebugLog("WaitForSingleObject end");
}

bool TSyncCoordinator::ClaimOwner(std::uint32_t ownToken) {
  if (!Word_.IsOpen() || ownToken == 0) return false;
  const auto word = Shared(Word());
  if (Event_.IsOpen()) {
    common::WriteDebugLog("TransactionDB: " + SignedText(TransactionOwner(ownToken)) +
                          "; SQLiteDB: " + SignedText(ownToken));
  }
  const auto next = Shared(Next());
  const std::size_t claimerSlot = RecordClaimer(ownToken);
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(kSyncWaitMilliseconds);
  // A hand-over ends once somebody else has taken the word (or its time is up).
  auto handOverUntil = std::exchange(HandOffUntil_, Clock::time_point{});
  // The connection named next, and until when this one leaves the word to it.
  std::uint32_t deferredTo = 0;
  Clock::time_point deferUntil{};
  bool waited = false;
  bool claimed = false;
  for (;;) {
    const std::uint32_t owner = word.load();
    const auto now = Clock::now();
    if (owner == ownToken) {
      claimed = true;
      break;
    }
    if (now >= deadline) break;
    // Waited long: ask to be next (one connection at a time is).
    if (now - start >= kSyncNextAfter) {
      std::uint32_t none = 0;
      next.compare_exchange_strong(none, ownToken);
    }
    if (owner == 0) {
      // Just released while others waited: leave it to them until one has claimed it.
      if (now < handOverUntil && OthersClaim(ownToken)) {
        platform::WaitWhileWordEquals(Word(), 0, handOverUntil - now);
        // Nobody took the word it was left to: a recorded claimer may have been killed.
        if (word.load() == 0 && Clock::now() >= handOverUntil) ClearEndedClaimers();
        handOverUntil = {};
        continue;
      }
      // Another connection waited long and is next: leave it the word for a while.
      const std::uint32_t first = next.load();
      if (first != 0 && first != ownToken) {
        if (HolderEnded(first)) {
          std::uint32_t expected = first;
          next.compare_exchange_strong(expected, 0);
          continue;
        }
        if (first != deferredTo) {
          deferredTo = first;
          deferUntil = now + kSyncHandOffTime;
        }
        if (now < deferUntil) {
          platform::WaitWhileWordEquals(Word(), 0, deferUntil - now);
          continue;
        }
      }
      std::uint32_t expected = 0;
      if (word.compare_exchange_strong(expected, ownToken)) {
        WakeWordWaiters();  // a connection handing the word over waits for this
        claimed = true;
        break;
      }
      continue;
    }
    handOverUntil = {};
    TurnStart_ = {};  // somebody else has the word: a new turn begins with the next claim
    if (HolderEnded(owner)) {
      ClearEndedOwner(owner);
      continue;
    }
    if (!waited && Event_.IsOpen()) common::WriteDebugLog("WaitForSingleObject begin");
    waited = true;
    platform::WaitWhileWordEquals(Word(), owner,
                                  std::min<Clock::duration>(deadline - now, kOwnerCheckInterval));
  }
  std::uint32_t self = ownToken;
  next.compare_exchange_strong(self, 0);
  ForgetClaimer(claimerSlot, ownToken);
  if (claimed && TurnStart_ == Clock::time_point{}) TurnStart_ = Clock::now();
  if (waited && Event_.IsOpen()) common::WriteDebugLog("WaitForSingleObject end");
  return claimed;
}

void TSyncCoordinator::PublishOwner(std::uint32_t ownToken) {
  if (!Word_.IsOpen()) return;
  Shared(Word()).store(ownToken);
}

void TSyncCoordinator::ReleaseOwner(std::uint32_t ownToken) {
  if (Word_.IsOpen()) {
    std::uint32_t expected = ownToken;
    if (ownToken != 0 && Shared(Word()).compare_exchange_strong(expected, 0)) {
      const auto now = Clock::now();
      if (OthersClaim(ownToken) && now - TurnStart_ >= kSyncTurnTime) {
        HandOffUntil_ = now + kSyncHandOffTime;
        TurnStart_ = {};
      }
      TransactionEnded();
    }
  }
  Event_.Set();
}

int TSyncCoordinator::RetryWhileBusy(int result, const std::function<int()>& call,
                                     std::string_view label, std::uint32_t ownToken) {
  if (!Event_.IsOpen()) return result;
  const std::string endLine = std::string(label) + " -> WaitForSingleObject end";
  for (int round = 0; round < kBusyRetryRounds && IsBusyOrLocked(result); ++round) {
    common::WriteDebugLog(SQLiteResultText(result));
    const std::uint32_t ends = Word_.IsOpen() ? Shared(Ends()).load() : 0;
    const std::uint32_t owner = Word_.IsOpen() ? Shared(Word()).load() : 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSyncWaitMilliseconds);
    if (owner != 0 && owner != ownToken && !HolderEnded(owner)) {
      // The recorded transaction is in the way: wait for its end on the word, which nobody
      // resets, and leave the event to the others.
      WaitForRecordedTransaction(owner, ends, deadline);
      common::WriteDebugLog(endLine);
    } else if (owner != 0 && owner == ownToken) {
      // This connection holds the write transaction: only readers are in the way, and a reader
      // gives its lock up without a word (its schema read before its statement, a connection
      // without the event), possibly while it waits for this very transaction. So the call is
      // tried again after short pauses until it is no longer busy or the bound ends.
      result = RetryWhileReadersHoldLocks(result, call, deadline);
      common::WriteDebugLog(endLine);
      continue;
    } else {
      if (owner != 0) ClearEndedOwner(owner);
      for (;;) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) break;
        const auto slice = std::chrono::ceil<std::chrono::milliseconds>(
            std::min<Clock::duration>(remaining, kRetryCheckInterval));
        if (Event_.Wait(static_cast<std::uint32_t>(slice.count())) ==
            platform::TWaitResult::Signalled) {
          break;
        }
        // A transaction recorded meanwhile is waited for in the next round.
        if (Word_.IsOpen() && Shared(Word()).load() != owner) break;
      }
      common::WriteDebugLog(endLine);
      Event_.Reset();
    }
    result = call();
  }
  return result;
}

int TSyncCoordinator::RetryWhileReadersHoldLocks(int result, const std::function<int()>& call,
                                                 Clock::time_point deadline) {
  auto pause = kReaderRetryFirstPause;
  while (IsBusyOrLocked(result) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, kReaderRetryLongestPause);
    result = call();
  }
  return result;
}

void TSyncCoordinator::Signal() { Event_.Set(); }

}  // namespace tamsora::sqlite
