// What the key change's two ways (the engine's rekey in place, a newly keyed copy that replaces
// the file) share. Used by their units only.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "sqlite/sqlite_library.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

// How long another connection's lock on the file is waited for, in all, and the pause between
// the tries.
inline constexpr auto kKeyChangeBusyBound = std::chrono::seconds(10);
inline constexpr auto kKeyChangeBusyPause = std::chrono::milliseconds(5);

// Calls run (an engine call giving its result code) again while another connection's lock is in
// the way, pausing kKeyChangeBusyPause between the tries, up to bound in all; the last result.
template <typename TRun>
[[nodiscard]] int RetryKeyChangeWhileBusy(
    TRun run, std::chrono::steady_clock::duration bound = kKeyChangeBusyBound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  int rc = run();
  while (IsBusyOrLocked(rc) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kKeyChangeBusyPause);
    rc = run();
  }
  return rc;
}

// The error of a key change that left the file and the key as they were.
[[noreturn]] inline void RaiseKeyChangeError(const std::string& reason) {
  throw ESqliteException::Create(0, "ChangeKey failed, the key is unchanged: " + reason);
}

}  // namespace tamsora::sqlite
