// The module's registrations, in their fixed order:
//   1 RegisterClass              TDBConnection
//   2 RegisterClass              TDataControl
//   3 RegisterClassForInterface  TDataSetAdapter for "IDataSet", False, 0
//   4 RegisterClass              TDBInitializer
//   5 RegisterClass              TSQLiteDataProvider
// Each entry of kRegistrations below is one line of this list, in the same order; the classes
// of lines 1 to 4 join the table at their positions as their units join the module.
#include "module/registrations.h"

#include <cstdint>

#include "host/host_link.h"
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
    {&sqlite::TSQLiteDataProvider::StaticClassInfo, nullptr, false, 0},
};

}  // namespace

void RegisterModuleClasses() {
  for (const TRegistration& entry : kRegistrations) {
    // The class reference and, alongside, its parameterless constructor.
    const TClassInfo& classInfo = entry.ClassInfo();
    if (entry.InterfaceName == nullptr) {
      host::RegisterModuleClass(&classInfo, classInfo.Factory());
    } else {
      host::RegisterModuleClassForInterface(&classInfo, classInfo.Factory(), entry.InterfaceName,
                                            entry.Flag, entry.Value);
    }
  }
}

}  // namespace tamsora::module
