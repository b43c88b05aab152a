// The module's class registrations with the host registry, made once after start-up on the
// thread that loads the module.
#pragma once

namespace tamsora::module {

// Registers the module's classes in their fixed order; nothing happens without a registry.
// Errors of the registry propagate.
void RegisterModuleClasses();

}  // namespace tamsora::module
