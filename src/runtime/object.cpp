/*
 * Gives the root class its run-time class information; the name, parent and inheritance queries
 * all go through ClassInfo.
 */
#include "tamsora/object.h"

namespace tamsora {

TObject::~TObject() = default;

const TClassInfo& TObject::StaticClassInfo() {
  // Built once, at the first call; the null parent makes this class the root.
  static const TClassInfo info("TObject", nullptr, "Tamsora_Runtime_Object",
                               []() -> TObject* { return new TObject(); }, {}, {});
  return info;
}

const TClassInfo& TObject::ClassInfo() const { return StaticClassInfo(); }

const std::string& TObject::ClassName() const { return ClassInfo().Name(); }

const TClassInfo* TObject::ClassParent() const { return ClassInfo().Parent(); }

bool TObject::InheritsFrom(const TClassInfo& classInfo) const {
  return ClassInfo().InheritsFrom(classInfo);
}

}  // namespace tamsora
