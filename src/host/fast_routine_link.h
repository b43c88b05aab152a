// The module's side of the shared fast routines: at start-up, the host's TFastRoutineTable is
// taken from this process's fast-routine mapping and every routine it provides replaces the
// module's own for the rest of the module's life (common/fast_routines.h). Runs on the loading
// thread before any object of the module exists.
#pragma once

namespace tamsora::host {

// Start-up step 3: redirects the routines the host publishes; nothing happens without the
// mapping, with a nil table or for nil entries.
void FastRoutinesStart();
// Shut-down step: releases the mapping (the redirections stay); errors are discarded.
void FastRoutinesEnd() noexcept;

}  // namespace tamsora::host
