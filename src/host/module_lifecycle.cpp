#include "host/module_lifecycle.h"

#include "common/debug_log.h"
#include "host/fast_routine_link.h"
#include "host/host_link.h"
#include "host/memory_manager.h"

namespace tamsora::host {

namespace {

constinit TModuleHandle Module = nullptr;

// Runs one start-up step; a failure of the host leaves only that step, and the module still
// loads.
template <class Step>
void Guarded(Step step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void ModuleStartUp(TModuleHandle module) noexcept {
  Module = module;
  Guarded(&HostLinkStart);
  Guarded([module] { MemoryManagerStart(module); });
  Guarded(&FastRoutinesStart);
  common::DebugLogStart();
  Guarded(&HostServicesStart);
}

void ModuleShutDown() noexcept {
  HostServicesEnd(Module);
  common::DebugLogEnd();
  FastRoutinesEnd();
  MemoryManagerEnd();
  HostLinkEnd();
  Module = nullptr;
}

}  // namespace tamsora::host
