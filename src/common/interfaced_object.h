// TXQInterfacedObject (unit Tamsora_Common_Interface): the reference-counted base of every
// object that the module hands out through interfaces, its creation paths NewObject and
// NewInterface, and TXQImplements, which adds further interfaces to such a class.
//
// Lifetime: an object is created only by NewObject<T>(...) or NewInterface<I, T>(...). Its
// count is 1 while the constructors run (references taken and dropped there never destroy it);
// NewObject then drops it to 0 without destroying it (the creator's first reference makes it
// 1), NewInterface keeps it as the reference it returns. Release to 0
// destroys the object (its exceptions are swallowed). Destruction, explicit (delete) or
// through Release, first marks the object Destroying, so that references to it released by
// its own destructors destroy nothing a second time.
//
// Threads: AddRef and Release are atomic, so references may be taken and dropped from any
// thread; everything else of a derived class is its own business.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "common/xq_object.h"
#include "tamsora/interface.h"

namespace tamsora::common {

class TXQInterfacedObject;

// The one way to create an object of the module. For a TXQInterfacedObject descendant the
// result is unreferenced (RefCount 0) and owned by the first reference taken (or by an explicit
// delete); the constructors of T must be protected (a class that inherits constructors with
// "using" still declares its default constructor protected) and T must not be final. Other classes
// are plain new T(...), owned by the caller.
template <class T, class... Args>
T* NewObject(Args&&... args);
// NewObject with the creator's first reference taken: the object's interface I, referenced
// once by the result. The construction count becomes that reference, so no atomic step is
// spent on a count that no other thread can see yet.
template <class I, class T, class... Args>
InterfacePtr<I> NewInterface(Args&&... args);

namespace object_detail {
// The most derived class of every object NewObject creates: its destructor runs first and
// performs the before-destruction step.
template <class T>
class TCreated final : public T {
 public:
  template <class... Args>
  explicit TCreated(Args&&... args) : T(std::forward<Args>(args)...) {}
  ~TCreated() override { this->BeforeDestruction(); }
};

// Default-constructible exactly when T has a default constructor that a descendant may call
// (public or protected) and T is not abstract.
template <class T>
struct TDefaultProbe : T {};
template <class T>
inline constexpr bool kHasDefaultConstructor = std::is_default_constructible_v<TDefaultProbe<T>>;
}  // namespace object_detail

class TXQInterfacedObject : public TXQObject, public IXQInterface {
  TAMSORA_CLASS(TXQInterfacedObject, TXQObject)

  // S_OK and a new reference for IInterface and IXQInterface (one and the same reference) and
  // for whatever QueryOwnInterface answers; E_NOINTERFACE and nil otherwise. Never throws.
  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  std::int32_t AddRef() override;
  // Destroys the object when the count reaches 0 and it is not Destroying already.
  std::int32_t Release() override;
  std::string GetVersion() override;
  std::int32_t GetRefCount() override;
  std::string GetClassName() override;  // the most derived class's name
  TObject* GetObject() override;        // this object, no reference counted

  bool Destroying() const { return Destroying_.load(std::memory_order_relaxed); }
  // This object's IXQInterface (no reference counted).
  IXQInterface* XQInterface() { return this; }

  // The virtual constructor that class descriptors use (for classes with a default
  // constructor; others name their factory when they register).
  template <class T>
  requires object_detail::kHasDefaultConstructor<T>
  static T* CreateInstance() { return NewObject<T>(); }

  ~TXQInterfacedObject() override;

 protected:
  TXQInterfacedObject() = default;

  // Extension point for descendants that implement further interfaces (TXQImplements does it
  // for them): when iid is one of this level's interfaces, store that interface's pointer to
  // this object in *object (no reference counted) and return true; otherwise return the
  // inherited answer. The base answers IInterface and IXQInterface.
  virtual bool QueryOwnInterface(const TGUID& iid, void** object);

  // The before-destruction step: marks the object Destroying.
  void BeforeDestruction() noexcept { Destroying_.store(true, std::memory_order_relaxed); }

 private:
  template <class T, class... Args>
  friend T* NewObject(Args&&... args);

  // The after-construction step: drops the construction count.
  void AfterConstruction() noexcept { RefCount_.fetch_sub(1, std::memory_order_acq_rel); }

  std::atomic<std::int32_t> RefCount_{1};
  std::atomic<bool> Destroying_{false};
};

// Base (TXQInterfacedObject or a descendant) extended by the interfaces Is..., each derived
// from IXQInterface. Every interface of the object shares its count and answers positions 0 to
// 6 as the base does; QueryInterface answers each of Is... besides the base's interfaces.
//   class TField : public TXQImplements<TXQInterfacedObject, IField> { ... };
template <class Base, class... Is>
class TXQImplements : public Base, public Is... {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    return Base::QueryInterface(iid, object);
  }
  std::int32_t AddRef() override { return Base::AddRef(); }
  std::int32_t Release() override { return Base::Release(); }
  std::string GetVersion() override { return Base::GetVersion(); }
  std::int32_t GetRefCount() override { return Base::GetRefCount(); }
  std::string GetClassName() override { return Base::GetClassName(); }
  TObject* GetObject() override { return Base::GetObject(); }

 protected:
  using Base::Base;

  bool QueryOwnInterface(const TGUID& iid, void** object) override {
    const bool own = ((iid == Is::IID ? (*object = static_cast<Is*>(this), true) : false) || ...);
    return own || Base::QueryOwnInterface(iid, object);
  }
};

template <class T, class... Args>
T* NewObject(Args&&... args) {
  if constexpr (std::is_base_of_v<TXQInterfacedObject, T>) {
    static_assert(!std::is_constructible_v<T, Args...>,
                  "objects with a reference count are created only by NewObject: make the "
                  "constructors protected");
    T* object = new object_detail::TCreated<T>(std::forward<Args>(args)...);
    static_cast<TXQInterfacedObject*>(object)->AfterConstruction();
    return object;
  } else {
    return new T(std::forward<Args>(args)...);
  }
}

template <class I, class T, class... Args>
InterfacePtr<I> NewInterface(Args&&... args) {
  static_assert(std::is_base_of_v<TXQInterfacedObject, T> && !std::is_constructible_v<T, Args...>);
  T* object = new object_detail::TCreated<T>(std::forward<Args>(args)...);
  return InterfacePtr<I>::Adopt(static_cast<I*>(object));
}

}  // namespace tamsora::common
