// The module's start-up and shut-down sequences (everything but the class registrations, which
// the module library makes after start-up). Both run once, on the thread that loads / unloads
// the library, while no other thread is inside the module.
#pragma once

#include "tamsora/host_link.h"

namespace tamsora::host {

// In this order: host link; the host's memory manager; the host's fast routines; the start of
// the diagnostic trace; the host services (exception handler, Application, the auxiliary
// interface, the registry). Missing pieces of the host are skipped; raises nothing.
void ModuleStartUp(TModuleHandle module) noexcept;

// The reverse: release of the host interfaces and the host's unload callback; the trace's
// closing line; the fast-routine mapping; the memory manager handed back; the host link.
void ModuleShutDown() noexcept;

}  // namespace tamsora::host
