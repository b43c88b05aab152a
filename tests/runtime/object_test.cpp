// The root object: the most derived class's descriptor through a base reference, the virtual
// constructor, class parents, and descriptors used before main.

#include "tamsora/object.h"

#include <string>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora {
namespace {

class TShape : public TObject {
  TAMSORA_CLASS(TShape, TObject)
  virtual double Area() const = 0;
};

class TSquare : public TShape {
  TAMSORA_CLASS(TSquare, TShape)
  double Area() const override { return Side * Side; }
  double Side = 2;
};

// Created through its own creation path, as the reference-counted objects are.
class TCounted : public TObject {
  TAMSORA_CLASS(TCounted, TObject)
  template <class T>
  static T* CreateInstance() {
    ++Created;
    return new T();
  }
  inline static int Created = 0;
};

// Inherits TCounted's unconstrained creation path but cannot be built without arguments.
class TCountedSized : public TCounted {
  TAMSORA_CLASS(TCountedSized, TCounted)
  explicit TCountedSized(int size) : Size(size) {}
  int Size;
};

// No default constructor: it names its virtual constructor explicitly.
class TConfigured : public TObject {
  TAMSORA_CLASS(TConfigured, TObject)
  explicit TConfigured(int size) : Size(size) {}
  int Size;
};

TAMSORA_REGISTER_CLASS(TShape, "Tamsora_Test_Shapes")
TAMSORA_REGISTER_CLASS(TSquare, "Tamsora_Test_Shapes")
TAMSORA_REGISTER_CLASS(TCounted, "Tamsora_Test_Shapes")
TAMSORA_REGISTER_CLASS(TCountedSized, "Tamsora_Test_Shapes")
TAMSORA_REGISTER_CLASS(TConfigured, "Tamsora_Test_Shapes",
                       [](auto& c) { c.Factory([]() -> TObject* { return new TConfigured(7); }); })

// Read during static initialisation, before main: descriptors must already be usable.
const std::string kSquareParentAtStartup = TSquare::StaticClassInfo().Parent()->Name();

TEST(Object, DescriptorsAreUsableFromStaticInitialisers) {
  EXPECT_EQ(kSquareParentAtStartup, "TShape");
}

TEST(Object, ReportsTheMostDerivedClassThroughABaseReference) {
  TSquare square;
  const TObject& object = square;
  EXPECT_EQ(object.ClassName(), "TSquare");
  EXPECT_EQ(&object.ClassInfo(), &TSquare::StaticClassInfo());
  EXPECT_EQ(object.ClassParent(), &TShape::StaticClassInfo());
  EXPECT_EQ(object.ClassInfo().UnitName(), "Tamsora_Test_Shapes");
  EXPECT_TRUE(object.InheritsFrom(TShape::StaticClassInfo()));
  EXPECT_TRUE(object.InheritsFrom(TObject::StaticClassInfo()));
  EXPECT_FALSE(TShape::StaticClassInfo().InheritsFrom(TSquare::StaticClassInfo()));

  const TClassInfo& root = TObject::StaticClassInfo();
  EXPECT_EQ(root.Name(), "TObject");
  EXPECT_EQ(root.Parent(), nullptr);
}

TEST(Object, TheVirtualConstructorBuildsTheMostDerivedClass) {
  TSquare square;
  std::unique_ptr<TObject> copy(square.ClassInfo().Create());
  EXPECT_EQ(copy->ClassName(), "TSquare");
  EXPECT_EQ(dynamic_cast<TShape&>(*copy).Area(), 4.0);

  const int before = TCounted::Created;
  std::unique_ptr<TObject> counted(TCounted::StaticClassInfo().Create());
  EXPECT_EQ(TCounted::Created, before + 1);

  std::unique_ptr<TObject> configured(TConfigured::StaticClassInfo().Create());
  EXPECT_EQ(dynamic_cast<TConfigured&>(*configured).Size, 7);
}

TEST(Object, AbstractAndArgumentOnlyClassesHaveNoVirtualConstructor) {
  EXPECT_EQ(TShape::StaticClassInfo().Factory(), nullptr);
  // The inherited creation template is not used for a class it cannot build.
  EXPECT_EQ(TCountedSized::StaticClassInfo().Factory(), nullptr);
  EXPECT_TRUE(test::ThrowsWithMessage<Exception>(
      [] { static_cast<void>(TShape::StaticClassInfo().Create()); },
      "Cannot create an instance of abstract class TShape"));
}

}  // namespace
}  // namespace tamsora
