// The module's registrations, in their fixed order:
//   1 RegisterClass              TDBConnection
//   2 RegisterClass              TDataControl
//   3 RegisterClassForInterface  TDataSetAdapter for "IDataSet", False, 0
//   4 RegisterClass              TDBInitializer
//   5 RegisterClass              TSQLiteDataProvider
// Each entry of kRegistrations below is one line of this list, in the same order.
#include "module/registrations.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "common/interfaced_object.h"
#include "host/host_link.h"
#include "services/data_control.h"
#include "services/data_set_adapter.h"
#include "services/db_connection.h"
#include "services/db_initializer.h"
#include "sqlite/sqlite_data_provider.h"

namespace tamsora::module {

namespace {

struct TRegistration {
  const TClassInfo& (*ClassInfo)();
  const char* InterfaceName;  // nil: RegisterClass
  bool Flag;
  std::int32_t Value;
};

constexpr TRegistration kRegistrations[] = {
    {&services::TDBConnection::StaticClassInfo, nullptr, false, 0},
    {&services::TDataControl::StaticClassInfo, nullptr, false, 0},
    {&services::TDataSetAdapter::StaticClassInfo, "IDataSet", false, 0},
    {&services::TDBInitializer::StaticClassInfo, nullptr, false, 0},
    {&sqlite::TSQLiteDataProvider::StaticClassInfo, nullptr, false, 0},
};
constexpr std::size_t kRegistrationCount = std::size(kRegistrations);

// The class references handed out, alive while the module is loaded.
constinit TModuleClass ModuleClasses[kRegistrationCount] = {};

HRESULT QueryModuleObject(TObject* object, const TGUID& iid, void** out) {
  auto* interfaced = dynamic_cast<common::TXQInterfacedObject*>(object);
  if (interfaced == nullptr) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return interfaced->QueryInterface(iid, out);
}

}  // namespace

void RegisterModuleClasses() {
  for (std::size_t i = 0; i < kRegistrationCount; ++i) {
    const TRegistration& entry = kRegistrations[i];
    // The class reference and, alongside, its parameterless constructor.
    const TClassInfo& classInfo = entry.ClassInfo();
    ModuleClasses[i] = TModuleClass{&classInfo, &QueryModuleObject};
    if (entry.InterfaceName == nullptr) {
      host::RegisterModuleClass(&ModuleClasses[i], classInfo.Factory());
    } else {
      host::RegisterModuleClassForInterface(&ModuleClasses[i], classInfo.Factory(),
                                            entry.InterfaceName, entry.Flag, entry.Value);
    }
  }
}

}  // namespace tamsora::module
