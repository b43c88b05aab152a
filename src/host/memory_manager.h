// The module's allocator: the memory manager that the module's operator new/delete use (nil:
// the C allocator), and the start-up / shut-down step that adopts the host's manager.
//
// Blocks carry the tagged header of tamsora/tagged_allocation.h, so a block is released by the
// allocator that made it even after the installed manager has changed. The installed manager
// changes only during start-up and shut-down (on the loading thread); reads are atomic.
#pragma once

#include "tamsora/host_link.h"

namespace tamsora::host {

// The manager that new allocations of the module go through; nil for the C allocator.
const THostMemoryManager* InstalledMemoryManager() noexcept;
// Makes manager the installed one (nil: the C allocator) and returns the previous one.
const THostMemoryManager* InstallMemoryManager(const THostMemoryManager* manager) noexcept;

// Whether a file name ends in the three letters bpl, in any letter case.
bool HasBplSuffix(const std::string& fileName);

// Start-up step: unless a loaded object's file name ends in bpl while a manager is already
// installed, asks the host (code 0) for the manager meant for module (falling back to the
// general one) and installs it, remembering the previous one. Needs the host link.
void MemoryManagerStart(TModuleHandle module);
// Shut-down step: reinstalls the remembered manager when start-up installed the host's.
void MemoryManagerEnd() noexcept;
// Whether start-up installed the host's manager (and shut-down has not yet handed it back).
bool HostMemoryManagerInstalled() noexcept;

}  // namespace tamsora::host
