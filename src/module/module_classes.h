// The registration of a module library's classes with the host registry: a module library
// lists its classes in a fixed table and hands it to RegisterClasses once, after start-up, on
// the thread that loads the library. Every module library of the project registers this way.
#pragma once

#include <cstdint>
#include <span>

#include "tamsora/host_link.h"
#include "tamsora/object.h"

namespace tamsora::module {

// One line of a module's registration table.
struct TModuleRegistration {
  const TClassInfo& (*ClassInfo)();
  const char* InterfaceName;  // nil: RegisterClass; else RegisterClassForInterface
  bool Flag;
  std::int32_t Value;
};

// Registers entries in their order; classRefs (one per entry, alive while the library is
// loaded) receive the class references handed to the registry. Nothing happens without a
// registry. Errors of the registry propagate. Precondition: classRefs.size() == entries.size().
void RegisterClasses(std::span<const TModuleRegistration> entries,
                     std::span<TModuleClass> classRefs);

// Every module library defines this in its own registrations file: it registers the library's
// classes (through RegisterClasses). module_entry.cpp calls it after start-up.
void RegisterModuleClasses();

}  // namespace tamsora::module
