// TXQThreadSafeInvokableInterfacedObject (unit Tamsora_Common_ThreadSafe): an invokable object
// with one recursive lock of its own, which descendants take around their critical operations
// (Lock/Unlock, or a TXQLockGuard on ObjectLock(); state they guard is TAMSORA_GUARDED_BY
// (ObjectLock())). Nothing here takes two locks at once.
#pragma once

#include <memory>

#include "common/invokable_object.h"
#include "common/xq_lock.h"

namespace tamsora::common {

class TXQThreadSafeInvokableInterfacedObject : public TXQInvokableInterfacedObject {
  TAMSORA_CLASS(TXQThreadSafeInvokableInterfacedObject, TXQInvokableInterfacedObject)

  // Enters the object's lock (recursive).
  void Lock() TAMSORA_ACQUIRE(ObjectLock()) { ObjectLock().Enter(); }
  // Leaves it once. Precondition: the calling thread holds it.
  void Unlock() TAMSORA_RELEASE(ObjectLock()) { ObjectLock().Leave(); }
  TXQLock& ObjectLock() const { return *Lock_; }

  // Frees the lock (the field is cleared first). Precondition: nobody holds it.
  ~TXQThreadSafeInvokableInterfacedObject() override;

 protected:
  TXQThreadSafeInvokableInterfacedObject();

 private:
  std::unique_ptr<TXQLock> Lock_;
};

}  // namespace tamsora::common
