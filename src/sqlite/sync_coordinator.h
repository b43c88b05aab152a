// The cross-process coordination of the providers that open one database file: a named
// manual-reset event, set whenever a connection finishes a statement outside a transaction or
// ends a transaction, and a named word holding the token of the connection that holds the write
// transaction (0: none). A connection claims the word before the BEGIN that takes the write lock
// and gives it back when its transaction has ended, so at most one coordinated write transaction
// runs at a time and the others wait for their turn at their BEGIN instead of failing busy.
// Statements outside a transaction wait, boundedly, for the recorded transaction to end;
// statements inside one never wait for another connection. A token whose process has ended is
// cleared by whoever meets it. This is back-off, not a lock: every wait ends after at most
// kSyncWaitMilliseconds and the work then goes on. docs/multi-process.md states the promises.
// One coordinator per provider, used under the provider's lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/named_event.h"
#include "platform/named_shared_memory.h"

namespace tamsora::sqlite {

// The bound of every wait, in milliseconds.
inline constexpr std::uint32_t kSyncWaitMilliseconds = 5000;
// How often a busy or locked answer is retried after a wait.
inline constexpr int kBusyRetryRounds = 5;
// How many connections waiting to claim the word the word's object records by their tokens;
// further ones wait unrecorded (they are not needed to tell that somebody waits).
inline constexpr std::size_t kSyncClaimerSlots = 29;
// The size of the word's object: the word at offset 0, then the token of the connection that
// has waited long and claims it next (0: none), then the number of times a recorded
// transaction ended (wrapping), then kSyncClaimerSlots slots holding the tokens of connections
// waiting to claim the word (0: free); 32 bits each, native byte order.
inline constexpr std::size_t kSyncWordObjectSize = 12 + 4 * kSyncClaimerSlots;
static_assert(kSyncWordObjectSize == 128);
// How long a connection keeps its turn: it may claim the word again at once after its
// transactions of this long (it already runs, so it would win every race), then it hands over.
inline constexpr std::chrono::milliseconds kSyncTurnTime{10};
// How long a connection that hands the word over while others wait to claim it leaves it to
// them before it may claim it again; as long, the others leave the word to the connection named
// next.
inline constexpr std::chrono::milliseconds kSyncHandOffTime{20};
// How long a claim waits before it asks to be the next to claim.
inline constexpr std::chrono::milliseconds kSyncNextAfter{50};

// The base name of a database's objects: name8 (the UTF-8 file name as handed to SQLite) with
// the ASCII letters A to Z lowered and every "\" replaced by "-"; every other byte unchanged.
// The event is named by it, the word by it + "_Map".
std::string SyncBaseName(std::string_view name8);

class TSyncCoordinator {
 public:
  // Holds nothing.
  TSyncCoordinator() = default;
  TSyncCoordinator(const TSyncCoordinator&) = delete;
  TSyncCoordinator& operator=(const TSyncCoordinator&) = delete;
  TSyncCoordinator(TSyncCoordinator&&) = delete;
  TSyncCoordinator& operator=(TSyncCoordinator&&) = delete;

  // Releases whatever an earlier open left, then opens (creating when nobody holds them) the
  // event and the word of the database name8. Raises nothing: an object that cannot be opened
  // (one that belongs to another user or that others may write is refused, as is a failing
  // system call) is simply not held, which disables what needs it. Returns why, one line per
  // object that is not held ("" when both are). An empty name8 (a private temporary database,
  // which no other connection can reach) opens nothing.
  [[nodiscard]] std::string Open(std::string_view name8);
  // Closes the event; the word stays mapped.
  void CloseEvent();
  // Closes the event and the word.
  void Release();

  bool HasEvent() const { return Event_.IsOpen(); }
  bool HasView() const { return Word_.IsOpen(); }

  // The number of connections recorded as waiting to claim the word (0 without the word),
  // those whose process has ended and whose record no holder has cleared yet included.
  [[nodiscard]] std::size_t RecordedClaimers() const;

  // The token recorded in the word when the word is held and not 0; ownToken otherwise.
  std::uint32_t TransactionOwner(std::uint32_t ownToken) const;

  // With the event held: writes "TransactionDB: <owner>; SQLiteDB: <own>" to the diagnostic
  // trace. When mayWait and the word names another connection whose process runs, writes
  // "WaitForSingleObject begin", waits until the word no longer names it (at most
  // kSyncWaitMilliseconds) and writes "WaitForSingleObject end". A token whose process has
  // ended is cleared instead (and the waiters woken). Pass mayWait false inside a transaction:
  // the recorded owner may be waiting for this very connection.
  void WaitForForeignTransaction(std::uint32_t ownToken, bool mayWait);

  // Before a BEGIN that takes the write lock (the word held): writes the "TransactionDB" line,
  // then waits until no other running connection is recorded and records ownToken, at most
  // kSyncWaitMilliseconds, with the begin and end lines around a wait. A connection that has
  // had its turn (kSyncTurnTime) while others waited lets them go first (kSyncHandOffTime).
  // True when the word now names ownToken; false after the bound ran out or without the word.
  bool ClaimOwner(std::uint32_t ownToken);
  // Records ownToken as the holder of the write transaction (when the word is held).
  void PublishOwner(std::uint32_t ownToken);
  // Clears the word when it names ownToken and wakes the connections waiting on it (when the
  // word is held), then sets the event (when held).
  void ReleaseOwner(std::uint32_t ownToken);

  // With the event held: while result is busy (5) or locked (6), at most kBusyRetryRounds times,
  // writes the result's text, waits (at most kSyncWaitMilliseconds), writes label +
  // " -> WaitForSingleObject end" and calls call again. While another running connection is
  // recorded, the wait lasts until the word no longer names it and the event is left alone.
  // While the word names ownToken (this connection's write transaction, which only readers can
  // be in the way of), call is tried again after pauses growing from 0.25 ms to 4 ms until it
  // is no longer busy or the round's bound ends: a reader need not signal when it lets go of
  // its lock. Otherwise the wait lasts until the event is set (or a transaction gets recorded)
  // and the event is reset after it. Returns the last result (possibly still 5 or 6); without
  // the event, result unchanged. The caller retries only where waiting can help: outside a
  // transaction, or inside the write transaction it holds. Exceptions of call propagate.
  int RetryWhileBusy(int result, const std::function<int()>& call, std::string_view label,
                     std::uint32_t ownToken);

  // Sets the event when it is held.
  void Signal();

 private:
  std::uint32_t* Word();
  std::uint32_t* Next();
  std::uint32_t* Ends();
  std::uint32_t* ClaimerSlots();
  // Clears the word when it still names owner, whose process has ended; true when it did.
  bool ClearEndedOwner(std::uint32_t owner);
  // Counts an end of the recorded transaction (the word cleared) and wakes the connections
  // waiting on the word.
  void TransactionEnded();
  // Waits until the word no longer names owner or, after a wait, the transaction recorded
  // when the wait began has ended (ends differs from Ends()), at most until deadline. A token
  // whose process has ended is cleared.
  void WaitForRecordedTransaction(std::uint32_t owner, std::uint32_t ends,
                                  std::chrono::steady_clock::time_point deadline);
  // Records ownToken in a free claimer slot; the slot's index, or kSyncClaimerSlots when
  // every slot is taken.
  [[nodiscard]] std::size_t RecordClaimer(std::uint32_t ownToken);
  // Frees the slot of RecordClaimer (nothing for kSyncClaimerSlots).
  void ForgetClaimer(std::size_t slot, std::uint32_t ownToken);
  // Whether a connection other than ownToken is recorded as waiting to claim the word.
  [[nodiscard]] bool OthersClaim(std::uint32_t ownToken);
  // Frees the slots of claimers whose process has ended (killed while they waited).
  void ClearEndedClaimers();
  // Wakes the connections waiting on the word.
  void WakeWordWaiters();
  // Calls call again after short, growing pauses while result is busy or locked, until
  // deadline; the last result.
  [[nodiscard]] int RetryWhileReadersHoldLocks(int result, const std::function<int()>& call,
                                               std::chrono::steady_clock::time_point deadline);

  platform::TNamedEvent Event_;
  platform::TNamedSharedMemory Word_;
  // Until when this connection leaves the word to the connections that waited when it released
  // it; the epoch when it does not.
  std::chrono::steady_clock::time_point HandOffUntil_{};
  // When this connection's current turn began (its first claim since another connection held
  // the word or since it last handed over); the epoch while it has no turn.
  std::chrono::steady_clock::time_point TurnStart_{};
};

}  // namespace tamsora::sqlite
