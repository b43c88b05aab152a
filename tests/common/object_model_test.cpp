/*
 * Checks how reference-counted objects live and how they present themselves through interfaces. An
 * object starts with a count of zero, the first reference takes it over, and the release of the
 * last one destroys it. Small test classes cover the awkward cases: references taken inside a
 * constructor, an object that refers to itself, and an added interface that shares its base's
 * count. The remaining tests read class information by method name and check the recursive lock of
 * the thread-safe object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/interfaced_object.h"
#include "common/invokable_object.h"
#include "common/thread_safe_object.h"
#include "counting_object.h"
#include "support/test_support.h"

namespace tamsora::common {
namespace {

using test::TCountedObject;
using test::TDestructions;

// An interface of the tests, added to a base object with TXQImplements.
struct ITestExtra : IXQInterface {
  // The identifier by which a query finds this interface on an object.
  static constexpr TGUID IID = TGUID::Parse("{5D0C3A1E-2B7F-4C11-9A57-0E6B2D4F8A90}");
  virtual std::int32_t Answer() = 0;

 protected:
  // Protected, so code that holds only the interface cannot delete the object and has to release
  // its reference instead.
  ~ITestExtra() = default;
};

class TExtraObject : public TXQImplements<TCountedObject, ITestExtra> {
 public:
  std::int32_t Answer() override { return 42; }

 protected:
  using TXQImplements::TXQImplements;
};

// Takes and drops a reference to itself in its constructor.
class TSelfReferencing : public TCountedObject {
 protected:
  explicit TSelfReferencing(TDestructions* destructions) : TCountedObject(destructions) {
    // Dropped again when the constructor ends. Without the count held during construction, that
    // release would reach zero and destroy an object that is only half built.
    InterfacePtr<IXQInterface> self(XQInterface());
    Observed = self->GetRefCount();
  }

 public:
  // The initializer runs before the constructor's body, so the value stored there is kept.
  std::int32_t Observed = 0;
};

// Holds an interface to itself in a field, released by its destructor.
class TSelfHolding : public TCountedObject {
 protected:
  explicit TSelfHolding(TDestructions* destructions) : TCountedObject(destructions) {}

 public:
  // Counts as a reference like others, so once it is set the count cannot reach zero on its own
  // and the object has to be deleted explicitly.
  InterfacePtr<IXQInterface> Self;
};

TEST(InterfacedObject, UnreferencedAfterCreationUntilFirstReferenceIsDropped) {
  TDestructions destructions;
  TCountedObject* object = NewObject<TCountedObject>(&destructions);
  EXPECT_EQ(object->GetRefCount(), 0);
  EXPECT_EQ(destructions.Count, 0);
  {
    InterfacePtr<IXQInterface> reference(object->XQInterface());
    EXPECT_EQ(reference->GetRefCount(), 1);
  }
  EXPECT_EQ(destructions.Count, 1);
}

TEST(InterfacedObject, ReferencesTakenInsideTheConstructorDoNotDestroyIt) {
  TDestructions destructions;
  TSelfReferencing* object = NewObject<TSelfReferencing>(&destructions);
  EXPECT_EQ(object->Observed, 2);  // the construction count plus the constructor's own
  EXPECT_EQ(object->GetRefCount(), 0);
  EXPECT_EQ(destructions.Count, 0);
  object->AddRef();
  // Reaching zero destroys the object, so the pointer must not be used after this line.
  EXPECT_EQ(object->Release(), 0);
  EXPECT_EQ(destructions.Count, 1);
}

TEST(InterfacedObject, ExplicitDestructionWithASelfReferenceDestroysOnce) {
  TDestructions destructions;
  TSelfHolding* object = NewObject<TSelfHolding>(&destructions);
  // The object now holds the only reference to itself. Its destructor releases this field, which
  // takes the count from 1 to 0 in the middle of the destruction.
  object->Self = InterfacePtr<IXQInterface>(object->XQInterface());
  EXPECT_EQ(object->GetRefCount(), 1);
  delete object;  // the field's release during destruction must not destroy it again
  EXPECT_EQ(destructions.Count, 1);
}

TEST(InterfacedObject, AnswersItsInterfacesWithOneSharedCount) {
  TDestructions destructions;
  InterfacePtr<IXQInterface> object(NewObject<TCountedObject>(&destructions)->XQInterface());

  // QueryInterface hands back raw pointers, each with a reference already counted. That makes 3
  // with the holder's, and both have to be released by hand.
  void* asInterface = nullptr;
  void* asXQInterface = nullptr;
  ASSERT_EQ(object->QueryInterface(IInterface::IID, &asInterface), S_OK);
  ASSERT_EQ(object->QueryInterface(IXQInterface::IID, &asXQInterface), S_OK);
  EXPECT_EQ(asInterface, asXQInterface);
  EXPECT_EQ(asInterface, static_cast<void*>(object.Get()));
  EXPECT_EQ(object->GetRefCount(), 3);
  static_cast<IInterface*>(asInterface)->Release();
  static_cast<IInterface*>(asXQInterface)->Release();

  // Starts as a valid address, so the null checked below must have been written by the failed
  // query. The failure must not add a reference either.
  void* unsupported = &destructions;  // must come back nil
  EXPECT_EQ(object->QueryInterface(IXQInvokable::IID, &unsupported), E_NOINTERFACE);
  EXPECT_EQ(unsupported, nullptr);
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(object->GetVersion(), "1.0.0.0");
}

TEST(InterfacedObject, AddedInterfaceSharesPositionsZeroToSixWithTheBase) {
  TDestructions destructions;
  TExtraObject* object = NewObject<TExtraObject>(&destructions);
  InterfacePtr<IXQInterface> base(object->XQInterface());
  InterfacePtr<ITestExtra> extra = base.Query<ITestExtra>();
  ASSERT_TRUE(extra);
  // Each interface has an address of its own within the object, so interface pointers of different
  // types must not be compared to tell whether the object is the same. GetObject gives the same
  // answer through both.
  EXPECT_NE(static_cast<void*>(extra.Get()), static_cast<void*>(base.Get()));
  EXPECT_EQ(extra->Answer(), 42);
  EXPECT_EQ(extra->GetRefCount(), 2);
  EXPECT_EQ(extra->GetObject(), base->GetObject());
  EXPECT_EQ(extra->GetObject(), static_cast<TObject*>(object));
  EXPECT_EQ(extra->GetVersion(), "1.0.0.0");
  // Asking the added interface for the base one leads back to the very pointer the test started
  // with.
  EXPECT_TRUE(extra.Query<IXQInterface>() == base);
  // Both interfaces share one count, so the object lives on through the added one and dies only
  // when that goes too.
  base.Reset();
  EXPECT_EQ(destructions.Count, 0);
  extra.Reset();
  EXPECT_EQ(destructions.Count, 1);
}

TEST(InvokableObject, IXQInvokableIsASecondReferenceToTheSameObject) {
  auto* object = NewObject<TXQInvokableInterfacedObject>();
  InterfacePtr<IXQInterface> base(object->XQInterface());
  InterfacePtr<IXQInvokable> invokable = base.Query<IXQInvokable>();
  ASSERT_TRUE(invokable);
  EXPECT_NE(static_cast<void*>(invokable.Get()), static_cast<void*>(base.Get()));
  EXPECT_EQ(invokable->GetObject(), base->GetObject());
  // One reference each for the two interface pointers, kept in the same count.
  EXPECT_EQ(invokable->GetRefCount(), 2);
  EXPECT_EQ(invokable->GetVersion(), "1.0.0.0");
  EXPECT_EQ(invokable->GetClassName(), "TXQInvokableInterfacedObject");
}

TEST(InvokableObject, PublishedClassMethodsDescribeTheActualClass) {
  struct Case {
    // Refers to the class's own static descriptor instead of copying it.
    const TClassInfo& Info;
    const char* Unit;
    const char* Path;
  };
  const std::vector<Case> cases = {
      {TXQInvokableInterfacedObject::StaticClassInfo(), "Tamsora_Common_Invokable",
       "TXQInvokableInterfacedObject>TXQInterfacedObject>TXQObject>TObject"},
      {TXQThreadSafeInvokableInterfacedObject::StaticClassInfo(), "Tamsora_Common_ThreadSafe",
       "TXQThreadSafeInvokableInterfacedObject>TXQInvokableInterfacedObject>TXQInterfacedObject>"
       "TXQObject>TObject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Info.Name());
    EXPECT_EQ(InvokeClassMethod(c.Info, "UnitName", {}).AsString(), c.Unit);
    EXPECT_EQ(InvokeClassMethod(c.Info, "GetClassPath", {}).AsString(), c.Path);
    // Created through the descriptor's virtual constructor, then invoked by name.
    TObject* created = c.Info.Create();
    // The thread-safe class derives from this one, so the same cast serves both cases.
    auto* object = dynamic_cast<TXQInvokableInterfacedObject*>(created);
    ASSERT_NE(object, nullptr);
    // Takes the first reference to the created object, which is released at the end of each round.
    InterfacePtr<IXQInterface> holder(object->XQInterface());
    EXPECT_EQ(holder->GetRefCount(), 1);
    // Spelled in lower case here and in mixed case above, which shows that method names are
    // matched without regard to case.
    EXPECT_EQ(InvokeMethod(*object, "unitname", {}).AsString(), c.Unit);
    EXPECT_EQ(InvokeMethod(*object, "GetClassPath", {}).AsString(), c.Path);
    EXPECT_EQ(InvokeMethod(*object, "GetVersion", {}).AsString(), "1.0.0.0");
    EXPECT_EQ(holder->GetClassName(), c.Info.Name());
  }
}

TEST(ThreadSafeObject, LockIsRecursiveForItsOwner) {
  auto* object = NewObject<TXQThreadSafeInvokableInterfacedObject>();
  InterfacePtr<IXQInterface> holder(object->XQInterface());
  object->Lock();
  object->Lock();
  // Two Lock calls need two Unlock calls, so the lock must be held here and also after the first
  // Unlock.
  object->ObjectLock().AssertHeld();
  object->Unlock();
  object->ObjectLock().AssertHeld();
  object->Unlock();
  // A successful try_lock adds an entry of its own, which the unlock below has to leave before the
  // object is destroyed.
  EXPECT_TRUE(object->ObjectLock().try_lock());
  object->ObjectLock().unlock();
}

}  // namespace
}  // namespace tamsora::common
