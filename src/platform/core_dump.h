// Whether this process may leave a core dump (and be attached to by other processes of its
// user): a process that holds a secret switches that off, so that no dump file keeps a copy of
// it. Affects the whole process; thread-safe.
#pragma once

namespace tamsora::platform {

// Marks the process as not dumpable from now on; false when the system refuses.
[[nodiscard]] bool ForbidCoreDumps() noexcept;

// True while the process is dumpable.
[[nodiscard]] bool CoreDumpsAllowed() noexcept;

}  // namespace tamsora::platform
