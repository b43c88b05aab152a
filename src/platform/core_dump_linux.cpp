/*
 * Sets and reads the process's dumpable flag; a failed read counts as not allowed.
 */
#include <sys/prctl.h>

#include "platform/core_dump.h"

namespace tamsora::platform {

bool ForbidCoreDumps() noexcept { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool CoreDumpsAllowed() noexcept { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0; }

}  // namespace tamsora::platform
