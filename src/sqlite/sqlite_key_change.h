// What the key change's two ways (the engine's rekey in place, a newly keyed copy that replaces
// the file) share. Used by their units only.
#pragma once

#include <chrono>
#include <string>

#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

// How long another connection's lock on the file is waited for, in all, and the pause between
// the tries.
inline constexpr auto kKeyChangeBusyBound = std::chrono::seconds(10);
inline constexpr auto kKeyChangeBusyPause = std::chrono::milliseconds(5);

// The error of a key change that left the file and the key as they were.
[[noreturn]] inline void RaiseKeyChangeError(const std::string& reason) {
  throw ESqliteException::Create(0, "ChangeKey failed, the key is unchanged: " + reason);
}

}  // namespace tamsora::sqlite
