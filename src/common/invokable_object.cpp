/*
 * Answers questions about a class from the TClassInfo passed in, following its parent links for
 * the path, and registers both functions and GetVersion under the names they are invoked by.
 */
#include "common/invokable_object.h"

namespace tamsora::common {

std::string TXQInvokableInterfacedObject::UnitName(const TClassInfo& actual) {
  return actual.UnitName();
}

std::string TXQInvokableInterfacedObject::GetClassPath(const TClassInfo& actual) {
  const std::string& root = TObject::StaticClassInfo().Name();
  std::string path = actual.Name();
  for (const TClassInfo* parent = actual.Parent(); parent != nullptr && parent->Name() != root;
       parent = parent->Parent()) {
    path += '>';
    path += parent->Name();
  }
  // The loop stops before the root, so the root is added once here; for TObject itself the path
  // stays its bare name.
  if (actual.Name() != root) {
    path += '>';
    path += root;
  }
  return path;
}

TAMSORA_REGISTER_CLASS(TXQInvokableInterfacedObject, "Tamsora_Common_Invokable", [](auto& c) {
  c.ClassMethod("UnitName", &TXQInvokableInterfacedObject::UnitName)
      .ClassMethod("GetClassPath", &TXQInvokableInterfacedObject::GetClassPath)
      .Method("GetVersion", &TXQInvokableInterfacedObject::GetVersion);
})

}  // namespace tamsora::common
