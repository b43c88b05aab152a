/*
 * Defines the root class's destructor out of line and registers the class.
 */
#include "common/xq_object.h"

namespace tamsora::common {

TXQObject::~TXQObject() = default;

TAMSORA_REGISTER_CLASS(TXQObject, "Tamsora_Common_Object")

}  // namespace tamsora::common
