// TXQObject, the root of every class of the module (unit Tamsora_Common_Object): a TObject
// that reports the module's version. Immutable state; thread-safe.
#pragma once

#include <string>

#include "tamsora/object.h"

namespace tamsora::common {

// The version every object of the module reports.
inline constexpr const char* kXQVersion = "1.0.0.0";

class TXQObject : public TObject {
  TAMSORA_CLASS(TXQObject, TObject)

  TXQObject() = default;
  ~TXQObject() override;

  // "1.0.0.0", the same for every object and never changing.
  std::string Version() const { return kXQVersion; }
};

}  // namespace tamsora::common
