#include <string>
#include <vector>

#include "check_sections.h"
#include "maintenance_of.h"

namespace tamsora::tool {

bool CheckIntegrity(const TCheckTarget& target, std::ostream& out) {
  const std::vector<std::string> findings =
      MaintenanceOf(target.Provider, target.ProviderID)->IntegrityCheck();
  const bool sound = findings == std::vector<std::string>{"ok"};
  out << "integrity: " << (sound ? "ok" : "damaged") << "\n";
  if (!sound) {
    for (const std::string& finding : findings) out << "  " << finding << "\n";
  }
  return sound;
}

}  // namespace tamsora::tool
