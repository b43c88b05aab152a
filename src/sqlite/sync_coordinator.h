// The cross-process coordination of the providers that open one database file: a named
// manual-reset event, set whenever a connection finishes a statement outside a transaction or
// ends a transaction, and a named 4-byte word holding the token of the connection that has an
// open transaction (0: none). Statements wait on the event, boundedly, while another
// connection's transaction is recorded and between retries of a busy answer. This is back-off,
// not a lock: every wait ends after at most kSyncWaitMilliseconds and the work then goes on.
// One coordinator per provider, used under the provider's lock; PublishOwner and ReleaseOwner
// may run outside it (the word is one atomic 32-bit value), but not while Open, CloseEvent or
// Release run on another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/named_event.h"
#include "platform/named_shared_memory.h"

namespace tamsora::sqlite {

// The bound of every wait on the event, in milliseconds.
inline constexpr std::uint32_t kSyncWaitMilliseconds = 5000;
// How often a busy or locked answer is retried after a wait.
inline constexpr int kBusyRetryRounds = 5;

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
  // is simply not held, which disables what needs it. An empty name8 (a private temporary
  // database, which no other connection can reach) opens nothing.
  void Open(std::string_view name8);
  // Closes the event; the word stays mapped.
  void CloseEvent();
  // Closes the event and the word.
  void Release();

  bool HasEvent() const { return Event_.IsOpen(); }
  bool HasView() const { return Word_.IsOpen(); }

  // The token recorded in the word when the word is held and not 0; ownToken otherwise.
  std::uint32_t TransactionOwner(std::uint32_t ownToken) const;
  // Records ownToken as the owner of the open transaction (when the word is held).
  void PublishOwner(std::uint32_t ownToken);
  // Clears the word (when held), then sets the event (when held).
  void ReleaseOwner();

  // With the event held: writes "TransactionDB: <owner>; SQLiteDB: <own>" to the diagnostic
  // trace and, when another connection's transaction is recorded, waits for the event at most
  // kSyncWaitMilliseconds, resets it and writes the begin and end lines around the wait.
  void WaitForForeignTransaction(std::uint32_t ownToken);

  // With the event held: while result is busy (5) or locked (6), at most kBusyRetryRounds times,
  // writes the result's text, waits for the event, writes label + " -> WaitForSingleObject end",
  // resets the event and calls call again. Returns the last result (possibly still 5 or 6);
  // without the event, result unchanged. Exceptions of call propagate.
  int RetryWhileBusy(int result, const std::function<int()>& call, std::string_view label);

  // Sets the event when it is held.
  void Signal();

 private:
  platform::TNamedEvent Event_;
  platform::TNamedSharedMemory Word_;
};

}  // namespace tamsora::sqlite
