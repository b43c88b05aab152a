// The memory managers a host offers its modules: the C allocator behind counters, so that tests
// can prove which allocations went through the host. The routines are plain functions with
// static counters, so they stay valid for the whole process (a module's block may be released
// long after the host object that handed the manager out is gone). Thread-safe (atomic counts).
#pragma once

#include <cstdint>

#include "tamsora/host_link.h"

namespace tamsora::hostkit {

struct TMemoryCounts {
  std::uint64_t Allocations = 0;
  std::uint64_t Releases = 0;
  std::uint64_t Resizes = 0;
};

// Two independent counting managers: the general one and the one a host can hand to a module
// through GetModuleMemoryManager, so that a test sees which of the two the module adopted.
const THostMemoryManager& GeneralMemoryManager();
const THostMemoryManager& ModuleMemoryManager();

// The counts of a manager returned above; all zero for any other.
TMemoryCounts MemoryCountsOf(const THostMemoryManager& manager);

}  // namespace tamsora::hostkit
