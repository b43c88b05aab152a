// The module's registrations, in their fixed order:
//   1 RegisterClass              TDBConnection
//   2 RegisterClass              TDataControl
//   3 RegisterClassForInterface  TDataSetAdapter for "IDataSet", False, 0
//   4 RegisterClass              TDBInitializer
//   5 RegisterClass              TSQLiteDataProvider
// Each entry of kRegistrations below is one line of this list, in the same order.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "module/module_classes.h"
#include "services/data_control.h"
#include "services/data_set_adapter.h"
#include "services/db_connection.h"
#include "services/db_initializer.h"
#include "sqlite/sqlite_data_provider.h"

namespace tamsora::module {

namespace {

using TRegistration = TModuleRegistration;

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

}  // namespace

void RegisterModuleClasses() { RegisterClasses(kRegistrations, ModuleClasses); }

}  // namespace tamsora::module
