// The base interfaces in COM layout and the intrusive reference that holds them.
//
// Interfaces are abstract structs: QueryInterface, AddRef and Release first, no virtual
// destructor, every method pure virtual in declaration order, so that a method's vtable slot is
// its position in the interface tables. Each interface names its identifier as static member IID.
// Reference counts are atomic in every implementation: references may move between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "tamsora/guid.h"
#include "tamsora/version.h"

namespace tamsora {

class TObject;

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002U);

struct IInterface {
  static constexpr TGUID IID = iid::IInterface;
  // Slot 0: S_OK and an added reference in *object when supported, else E_NOINTERFACE and nil.
  virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
  // Slot 1: atomic increment; the new count.
  virtual std::int32_t AddRef() = 0;
  // Slot 2: atomic decrement, destruction at zero; the new count, which must not be used to
  // touch the object.
  virtual std::int32_t Release() = 0;

 protected:
  ~IInterface() = default;
};

struct IXQInterface : IInterface {
  static constexpr TGUID IID = iid::IXQInterface;
  virtual std::string GetVersion() = 0;    // slot 3: "1.0.0.0"
  virtual std::int32_t GetRefCount() = 0;  // slot 4
  virtual std::string GetClassName() = 0;  // slot 5: the most derived class name
  virtual TObject* GetObject() = 0;        // slot 6: the implementing object, no reference

 protected:
  ~IXQInterface() = default;
};

// Marks the invokable objects; adds no methods.
struct IXQInvokable : IXQInterface {
  static constexpr TGUID IID = iid::IXQInvokable;

 protected:
  ~IXQInvokable() = default;
};

// Intrusive reference to an interface: AddRef on copy, Release on reset and destruction.
// One instance is not synchronised; distinct instances may refer to one object from any thread.
template <class I>
class InterfacePtr {
 public:
  InterfacePtr() = default;
  InterfacePtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  // Takes a new reference to raw (nil allowed).
  explicit InterfacePtr(I* raw) : Raw_(raw) {
    if (Raw_ != nullptr) Raw_->AddRef();
  }
  InterfacePtr(const InterfacePtr& other) : InterfacePtr(other.Raw_) {}
  InterfacePtr(InterfacePtr&& other) noexcept : Raw_(std::exchange(other.Raw_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, I*> InterfacePtr(const InterfacePtr<U>& other)
      : InterfacePtr(static_cast<I*>(other.Get())) {}  // NOLINT
  ~InterfacePtr() { Reset(); }

  InterfacePtr& operator=(InterfacePtr other) noexcept {
    std::swap(Raw_, other.Raw_);
    return *this;
  }

  // Adopts raw without adding a reference (for references returned through out-parameters).
  static InterfacePtr Adopt(I* raw) {
    InterfacePtr result;
    result.Raw_ = raw;
    return result;
  }
  // Gives up the reference without releasing it.
  I* Detach() { return std::exchange(Raw_, nullptr); }

  void Reset() {
    if (I* raw = std::exchange(Raw_, nullptr)) raw->Release();
  }

  [[nodiscard]] I* Get() const { return Raw_; }
  I* operator->() const { return Raw_; }
  I& operator*() const { return *Raw_; }
  explicit operator bool() const { return Raw_ != nullptr; }
  friend bool operator==(const InterfacePtr& a, const InterfacePtr& b) { return a.Raw_ == b.Raw_; }
  friend bool operator==(const InterfacePtr& a, std::nullptr_t) { return a.Raw_ == nullptr; }

  // QueryInterface for J; nil when unsupported (or when this is nil).
  template <class J>
  [[nodiscard]] InterfacePtr<J> Query() const {
    if (Raw_ == nullptr) return {};
    void* out = nullptr;
    if (Raw_->QueryInterface(J::IID, &out) != S_OK) return {};
    return InterfacePtr<J>::Adopt(static_cast<J*>(out));
  }

 private:
  I* Raw_ = nullptr;
};

}  // namespace tamsora
