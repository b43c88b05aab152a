/*
 * Walks a registration table and gives the host registry a class reference and a factory for each
 * entry. The registry receives the address of the caller's classRefs element, not of a local copy,
 * so that array has to stay in place.
 */
#include "module/module_classes.h"

#include <cstddef>

#include "common/interfaced_object.h"
#include "host/host_link.h"

namespace tamsora::module {

namespace {

HRESULT QueryModuleObject(TObject* object, const TGUID& iid, void** out) {
  // The run-time cast finds the interface part of the object; an object without one gives
  // E_NOINTERFACE and a nil out.
  auto* interfaced = dynamic_cast<common::TXQInterfacedObject*>(object);
  if (interfaced == nullptr) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return interfaced->QueryInterface(iid, out);
}

}  // namespace

void RegisterClasses(std::span<const TModuleRegistration> entries,
                     std::span<TModuleClass> classRefs) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TModuleRegistration& entry = entries[i];
    // The class reference and, alongside, its parameterless constructor.
    const TClassInfo& classInfo = entry.ClassInfo();
    classRefs[i] = TModuleClass{&classInfo, &QueryModuleObject};
    if (entry.InterfaceName == nullptr) {
      host::RegisterModuleClass(&classRefs[i], classInfo.Factory());
    } else {
      host::RegisterModuleClassForInterface(&classRefs[i], classInfo.Factory(), entry.InterfaceName,
                                            entry.Flag, entry.Value);
    }
  }
}

}  // namespace tamsora::module
