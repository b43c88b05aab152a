// The module's load and unload hooks. Start-up runs before any other static initialisation of
// the module, so that the host's memory manager is adopted before the module allocates; the
// shut-down runs before the module's static objects are destroyed, so that everything it
// touches is still alive.
#include "host/module_lifecycle.h"
#include "module/module_classes.h"
#include "platform/loaded_modules.h"

namespace {

__attribute__((constructor(101))) void ModuleLoad() {
  tamsora::host::ModuleStartUp(
      tamsora::platform::ModuleHandleOf(reinterpret_cast<const void*>(&ModuleLoad)));
  try {
    tamsora::module::RegisterModuleClasses();
  } catch (...) {
    // A registry that fails leaves the remaining classes unregistered; the module stays loaded.
  }
}

__attribute__((destructor)) void ModuleUnload() { tamsora::host::ModuleShutDown(); }

}  // namespace
