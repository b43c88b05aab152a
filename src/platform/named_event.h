// Named manual-reset event: a 32-bit word in named shared memory (see named_shared_memory.h for
// the lifetime of the name) that reads 0 while not signalled and 1 while signalled, waited on
// with a futex. Set, Reset and Wait may be called from any thread and any process holding the
// name; one TNamedEvent object is opened, moved and closed by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/named_shared_memory.h"

namespace tamsora::platform {

enum class TWaitResult { Signalled, Timeout };

class TNamedEvent {
 public:
  // An empty event: IsOpen() is false; Set and Reset do nothing and Wait times out at once.
  TNamedEvent() = default;
  TNamedEvent(const TNamedEvent&) = delete;
  TNamedEvent& operator=(const TNamedEvent&) = delete;
  TNamedEvent(TNamedEvent&&) noexcept = default;
  TNamedEvent& operator=(TNamedEvent&&) noexcept = default;

  // Opens the event name, creating it not signalled when nobody holds it. Returns an empty
  // event whose Error() says why when the shared memory behind it cannot be opened.
  static TNamedEvent CreateOrOpen(std::string_view name);

  // Releases the event (the name goes with its last holder). Idempotent.
  void Close() noexcept { Memory_.Close(); }

  // Signals the event and wakes every waiter of every process; it stays signalled until Reset.
  void Set();
  // Makes the event not signalled.
  void Reset();
  // Waits until the event is signalled or timeoutMs milliseconds have passed, whichever comes
  // first; returns at once when it is signalled already. Does not change the event.
  TWaitResult Wait(std::uint32_t timeoutMs);

  bool IsOpen() const { return Memory_.IsOpen(); }
  // The file of the shared memory behind the event.
  const std::string& ObjectName() const { return Memory_.ObjectName(); }
  // Why the open failed; "" when it did not.
  const std::string& Error() const { return Memory_.Error(); }

 private:
  explicit TNamedEvent(TNamedSharedMemory memory) : Memory_(std::move(memory)) {}
  std::uint32_t* Word() { return static_cast<std::uint32_t*>(Memory_.Data()); }

  TNamedSharedMemory Memory_;
};

}  // namespace tamsora::platform
