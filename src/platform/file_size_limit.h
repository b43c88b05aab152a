// The largest file this process may write: a limit on every file it writes from then on, as a
// full disk would set it. Meant for processes that exercise write failures (tests). Affects the
// whole process; call it before other threads write files.
#pragma once

#include <cstdint>

namespace tamsora::platform {

// Limits every file this process writes to bytes (a write beyond fails with an error instead of
// ending the process); the largest std::uint64_t lifts the limit. False when the system refuses.
[[nodiscard]] bool LimitFileSize(std::uint64_t bytes);

}  // namespace tamsora::platform
