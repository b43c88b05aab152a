#include "maintenance_of.h"

#include "tool_error.h"

namespace tamsora::tool {

InterfacePtr<IDatabaseMaintenance> MaintenanceOf(IDataProvider& provider,
                                                 const std::string& providerID) {
  void* answer = nullptr;
  if (provider.QueryInterface(IDatabaseMaintenance::IID, &answer) != S_OK || answer == nullptr) {
    throw TToolError(kExitUsageError, "the provider \"" + providerID +
                                          "\" has no database maintenance (a SQLite provider has)");
  }
  return InterfacePtr<IDatabaseMaintenance>::Adopt(static_cast<IDatabaseMaintenance*>(answer));
}

}  // namespace tamsora::tool
