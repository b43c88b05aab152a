/*
 * Creates the object's lock before a descendant's constructor body runs and frees it after the
 * descendant's destructor finishes, so both may take it.
 */
#include "common/thread_safe_object.h"

#include "common/free_and_clear.h"

namespace tamsora::common {

TXQThreadSafeInvokableInterfacedObject::TXQThreadSafeInvokableInterfacedObject()
    : Lock_(std::make_unique<TXQLock>()) {}

TXQThreadSafeInvokableInterfacedObject::~TXQThreadSafeInvokableInterfacedObject() {
  FreeAndClear(Lock_);
}

TAMSORA_REGISTER_CLASS(TXQThreadSafeInvokableInterfacedObject, "Tamsora_Common_ThreadSafe")

}  // namespace tamsora::common
