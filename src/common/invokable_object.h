// TXQInvokableInterfacedObject (unit Tamsora_Common_Invokable): the base of the objects whose
// published members the host invokes by name. It adds IXQInvokable (a second reference to the
// same object) and publishes UnitName, GetClassPath (class-level) and GetVersion. Threads: as
// TXQInterfacedObject.
#pragma once

#include <string>

#include "common/interfaced_object.h"

namespace tamsora::common {

class TXQInvokableInterfacedObject : public TXQImplements<TXQInterfacedObject, IXQInvokable> {
  TAMSORA_CLASS(TXQInvokableInterfacedObject, TXQInterfacedObject)

  // The unit that declares the class actual, e.g. "Tamsora_Common_Invokable".
  static std::string UnitName(const TClassInfo& actual);
  // actual's name, then ">" and each parent's name up to and including TObject, e.g.
  // "TXQInvokableInterfacedObject>TXQInterfacedObject>TXQObject>TObject".
  static std::string GetClassPath(const TClassInfo& actual);

 protected:
  TXQInvokableInterfacedObject() = default;
};

}  // namespace tamsora::common
