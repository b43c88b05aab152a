// The module's registrations, in their fixed order:
//   1 RegisterClass              TDBConnection
//   2 RegisterClass              TDataControl
//   3 RegisterClassForInterface  TDataSetAdapter for "IDataSet", False, 0
//   4 RegisterClass              TDBInitializer
//   5 RegisterClass              TSQLiteDataProvider
// Each entry of kRegistrations below is one line of this list, in the same order; the classes
// of lines 1 to 4 join the table at their positions as their units join the module.
#include "module/module_classes.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "sqlite/sqlite_data_provider.h"

namespace tamsora::module {

namespace {

using TRegistration = TModuleRegistration;

constexpr TRegistration kRegistrations[] = {
    {&sqlite::TSQLiteDataProvider::StaticClassInfo, nullptr, false, 0},
};
constexpr std::size_t kRegistrationCount = std::size(kRegistrations);

// The class references handed out, alive while the module is loaded.
constinit TModuleClass ModuleClasses[kRegistrationCount] = {};

}  // namespace

void RegisterModuleClasses() { RegisterClasses(kRegistrations, ModuleClasses); }

}  // namespace tamsora::module
