// The reference counting every interfaced object of the host shares: an atomic count that
// starts at 0 (the creator's first reference makes it 1), destruction when Release brings it
// back to 0, and QueryInterface for IInterface, Interface and the further interfaces Also...
// (each a base of Interface, so all of them are one and the same reference). Reference counts
// may be taken and dropped from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "tamsora/interface.h"

namespace tamsora::hostkit {

template <class Interface, class... Also>
class TRefCounted : public Interface {
 public:
  TRefCounted(const TRefCounted&) = delete;
  TRefCounted& operator=(const TRefCounted&) = delete;

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (iid == IInterface::IID || iid == Interface::IID || ((iid == Also::IID) || ...)) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return RefCount_.fetch_add(1) + 1; }
  // Destroys the object when the count reaches 0; the result must not be used to touch it.
  std::int32_t Release() override {
    const std::int32_t count = RefCount_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
  }
  // The current count.
  [[nodiscard]] std::int32_t RefCount() const { return RefCount_.load(); }

 protected:
  TRefCounted() = default;
  // Only Release destroys a counted object.
  virtual ~TRefCounted() = default;

 private:
  std::atomic<std::int32_t> RefCount_{0};
};

}  // namespace tamsora::hostkit
