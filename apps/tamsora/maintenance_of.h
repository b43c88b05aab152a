// The maintenance interface of the provider a command works on.
#pragma once

#include <string>

#include "tamsora/data_provider.h"
#include "tamsora/database_maintenance.h"

namespace tamsora::tool {

// provider's IDatabaseMaintenance; TToolError (usage) naming providerID when it has none.
[[nodiscard]] InterfacePtr<IDatabaseMaintenance> MaintenanceOf(IDataProvider& provider,
                                                               const std::string& providerID);

}  // namespace tamsora::tool
