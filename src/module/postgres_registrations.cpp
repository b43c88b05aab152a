// The registrations of the server-database module library (libtamsora_postgres.so), in their
// fixed order:
//   1 RegisterClass              TPostgresDataProvider
// A host loads this library beside the data-persistence module when it needs the provider;
// the data services of that module reach it through the host registry as IDataProvider.
#include <cstddef>
#include <iterator>

#include "module/module_classes.h"
#include "postgres/postgres_data_provider.h"

namespace tamsora::module {

namespace {

constexpr TModuleRegistration kRegistrations[] = {
    {&postgres::TPostgresDataProvider::StaticClassInfo, nullptr, false, 0},
};

// The class references handed out, alive while the library is loaded.
constinit TModuleClass ModuleClasses[std::size(kRegistrations)] = {};

}  // namespace

void RegisterModuleClasses() { RegisterClasses(kRegistrations, ModuleClasses); }

}  // namespace tamsora::module
