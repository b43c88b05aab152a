#include "common/interfaced_object.h"

namespace tamsora::common {

TXQInterfacedObject::~TXQInterfacedObject() = default;

HRESULT TXQInterfacedObject::QueryInterface(const TGUID& iid, void** object) {
  if (object == nullptr) return E_NOINTERFACE;
  *object = nullptr;
  if (!QueryOwnInterface(iid, object) || *object == nullptr) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

bool TXQInterfacedObject::QueryOwnInterface(const TGUID& iid, void** object) {
  if (iid == IInterface::IID || iid == IXQInterface::IID) {
    *object = static_cast<IXQInterface*>(this);
    return true;
  }
  return false;
}

std::int32_t TXQInterfacedObject::AddRef() {
  return RefCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t TXQInterfacedObject::Release() {
  // The last reference is dropped without an atomic step: while it is the only one, no other
  // thread can add or drop one, and the acquire load sees what earlier releases did.
  std::int32_t count = 0;
  if (RefCount_.load(std::memory_order_acquire) == 1) {
    RefCount_.store(0, std::memory_order_relaxed);
  } else {
    count = RefCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  }
  if (count == 0 && !Destroying()) {
    try {
      delete this;
    } catch (...) {  // a failing destruction started by Release is not the caller's concern
    }
  }
  return count;
}

std::string TXQInterfacedObject::GetVersion() { return Version(); }

std::int32_t TXQInterfacedObject::GetRefCount() {
  return RefCount_.load(std::memory_order_relaxed);
}

std::string TXQInterfacedObject::GetClassName() { return ClassName(); }

TObject* TXQInterfacedObject::GetObject() { return this; }

TAMSORA_REGISTER_CLASS(TXQInterfacedObject, "Tamsora_Common_Interface")

}  // namespace tamsora::common
