#include <string>

#include "check_sections.h"
#include "tamsora/object.h"

namespace tamsora::tool {

namespace {

// The cipher settings a provider publishes, with the value that means "not set".
struct TCipherProperty {
  const char* Name;
  const char* NotSet;
};
constexpr TCipherProperty kCipherProperties[] = {
    {"CipherPageSize", "0"}, {"CipherKDFIterations", "0"}, {"CipherUseHMAC", "hmEngineDefault"}};

}  // namespace

bool ReportCipher(const TCheckTarget& target, std::ostream& out) {
  TObject* object = target.Provider.GetObject();
  if (object == nullptr || object->ClassInfo().FindProperty("CipherPageSize") == nullptr) {
    return true;  // a provider without cipher settings
  }
  // Whether a key is set, never the key.
  if (GetPropValue(*object, "Password").AsString().empty()) {
    out << "cipher: none (no key)\n";
    return true;
  }
  std::string settings;
  for (const TCipherProperty& property : kCipherProperties) {
    const std::string value = GetPropValue(*object, property.Name).AsString();
    if (value == property.NotSet) continue;
    settings += (settings.empty() ? "" : ", ") + std::string(property.Name) + " " + value;
  }
  out << "cipher: " << (settings.empty() ? "the engine's defaults" : settings) << "\n";
  return true;
}

}  // namespace tamsora::tool
