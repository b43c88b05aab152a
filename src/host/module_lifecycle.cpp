#include "host/module_lifecycle.h"

#include <utility>

#include "common/debug_log.h"
#include "host/fast_routine_link.h"
#include "host/host_link.h"
#include "host/memory_manager.h"

namespace tamsora::host {

namespace {

constinit TModuleHandle Module = nullptr;

}  // namespace

void ModuleStartUp(TModuleHandle module) noexcept {
  Module = module;
  // Each step guards itself against the host's failures; a failure leaves only its own step.
  try {
    HostLinkStart();
  } catch (...) {
  }
  try {
    MemoryManagerStart(module);
  } catch (...) {
  }
  try {
    FastRoutinesStart();
  } catch (...) {
  }
  common::DebugLogStart();
  HostServicesStart();
}

void ModuleShutDown() noexcept {
  HostServicesEnd(Module);
  common::DebugLogEnd();
  FastRoutinesEnd();
  MemoryManagerEnd();
  HostLinkEnd();
  Module = nullptr;
}

TModuleHandle ModuleHandle() noexcept { return Module; }

}  // namespace tamsora::host
