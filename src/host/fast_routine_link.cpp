/*
 * Finds the host's routine table through the address in this process's mapping and hands it to
 * RedirectFastRoutines. The mapping object stays open in FastRoutineMapping until the end step
 * deletes it.
 */
#include "host/fast_routine_link.h"

#include <utility>

#include "common/fast_routines.h"
#include "host/process_mapping.h"
#include "platform/process_info.h"
#include "tamsora/host_link.h"

namespace tamsora::host {

namespace {

constinit TProcessMapping* FastRoutineMapping = nullptr;

}  // namespace

void FastRoutinesStart() {
  FastRoutineMapping = TProcessMapping::Open(FastRoutineMappingName(platform::CurrentProcessId()));
  if (FastRoutineMapping == nullptr) return;
  const auto* table = static_cast<const TFastRoutineTable*>(FastRoutineMapping->Address());
  if (table != nullptr) common::RedirectFastRoutines(*table);
}

// The exchange leaves nil behind, so a repeated call deletes nothing.
void FastRoutinesEnd() noexcept { delete std::exchange(FastRoutineMapping, nullptr); }

}  // namespace tamsora::host
