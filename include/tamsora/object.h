// The platform root TObject and class descriptors: class name, parent, unit name, virtual
// constructor, published properties (name, type descriptor, reader, writer) and published
// methods (name, parameters, result, invoker). Hosts and the module find members by name,
// ignoring ASCII case, own class first, then the parents.
//
// A class declares itself with TAMSORA_CLASS in its body and describes its published members
// with TAMSORA_REGISTER_CLASS in one .cpp (see class_builder.h). Descriptors are built on first
// use in function-local statics and are immutable afterwards: safe from static initialisers and
// from any thread. Objects themselves are not synchronised.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tamsora/export.h"
#include "tamsora/type_info.h"
#include "tamsora/variant.h"

namespace tamsora {

struct TClassInfo;

// The virtual constructor of a class: a new instance owned by the caller (for reference-
// counted classes: created through their own creation path, unreferenced).
using TObjectFactory = TObject* (*)();

// Declares the class descriptor of Class, whose direct parent is ParentClass. Put it first in
// the class body; it leaves the access at public. Pair it with TAMSORA_REGISTER_CLASS.
#define TAMSORA_CLASS(Class, ParentClass)                \
 public:                                                 \
  using inherited = ParentClass;                         \
  static const ::tamsora::TClassInfo& StaticClassInfo(); \
  const ::tamsora::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

// The root of every class with a descriptor. Objects have identity: no copy, no move.
class TAMSORA_API TObject {
 public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static const TClassInfo& StaticClassInfo();
  // The descriptor of the most derived class.
  [[nodiscard]] virtual const TClassInfo& ClassInfo() const;
  [[nodiscard]] const std::string& ClassName() const;
  // The descriptor of the parent of the most derived class (nil for TObject itself).
  [[nodiscard]] const TClassInfo* ClassParent() const;
  // True when the object's class is classInfo or descends from it.
  [[nodiscard]] bool InheritsFrom(const TClassInfo& classInfo) const;
};

// A published property. Reader and writer act on an object whose class is the declaring class
// or one of its descendants (precondition of every accessor).
class TAMSORA_API TPropInfo {
 public:
  using VariantReader = std::function<Variant(TObject&)>;
  using VariantWriter = std::function<void(TObject&, const Variant&)>;
  using ObjectReader = std::function<TObject*(TObject&)>;
  using ObjectWriter = std::function<void(TObject&, TObject*)>;

  // A property of a kind with a variant form (every kind but class, method, static array and
  // record); writer nil for a read-only property.
  TPropInfo(std::string name, const TTypeInfo& propType, VariantReader reader,
            VariantWriter writer);
  // A class-kind property; writer nil for a read-only property.
  TPropInfo(std::string name, const TTypeInfo& propType, ObjectReader reader, ObjectWriter writer);
  // A property of a kind that has no value access here (method, static array, record).
  TPropInfo(std::string name, const TTypeInfo& propType, bool writable);

  [[nodiscard]] const std::string& Name() const { return Name_; }
  [[nodiscard]] const TTypeInfo& PropType() const { return *PropType_; }
  [[nodiscard]] TTypeKind Kind() const { return PropType_->Kind(); }
  [[nodiscard]] bool IsWritable() const { return Writable_; }

  // The value as a Variant: enumerations as their element name (Booleans as Boolean), sets as
  // their element names ("a,b"), characters as one-character texts, dynamic arrays as variant
  // arrays (byte arrays for bytes). Throws EConvertError for kinds without a variant form.
  Variant GetValue(TObject& object) const;
  // Writes value converted to the property's type: enumerations from an element name (case
  // ignored) or an ordinal, sets from names or a bit pattern, characters from the text's first
  // character (an empty text writes nothing), dynamic arrays from variant arrays, interfaces by
  // QueryInterface. Throws EConvertError for a read-only property, a kind without a variant form
  // or a value that does not convert; a setter's own exceptions pass through.
  void SetValue(TObject& object, const Variant& value) const;
  // Class kind: the referenced object (nil allowed; not owned by the caller).
  TObject* GetObject(TObject& object) const;
  // Class kind: stores value (nil allowed); EConvertError unless value is of the property's
  // class, or the property is read-only.
  void SetObject(TObject& object, TObject* value) const;

 private:
  std::string Name_;
  const TTypeInfo* PropType_;
  bool Writable_;
  VariantReader Reader_;
  VariantWriter Writer_;
  ObjectReader ObjectReader_;
  ObjectWriter ObjectWriter_;
};

// One parameter of a published method.
struct TParamInfo {
  std::string Name;
  const TTypeInfo* ParamType;
};

// What a published method returns: a Variant, or an object for a class-kind result.
struct TMethodResult {
  Variant Value;
  TObject* Object = nullptr;
};

// A published method. Class-level methods depend only on the class they are invoked for and
// may be invoked without an object.
class TAMSORA_API TMethodInfo {
 public:
  // self is nil for a class-level invocation without an object; args match Params() in count.
  using Invoker = std::function<TMethodResult(TObject* self, const TClassInfo& actual,
                                              std::span<const Variant>)>;

  TMethodInfo(std::string name, std::vector<TParamInfo> params, const TTypeInfo* resultType,
              bool classLevel, Invoker invoker);

  [[nodiscard]] const std::string& Name() const { return Name_; }
  [[nodiscard]] const std::vector<TParamInfo>& Params() const { return Params_; }
  // Nil for a method without a result.
  [[nodiscard]] const TTypeInfo* ResultType() const { return ResultType_; }
  [[nodiscard]] bool ReturnsObject() const;
  [[nodiscard]] bool IsClassLevel() const { return ClassLevel_; }

  // Calls the method on self (nil only for class-level methods) for the class actual, with the
  // arguments converted to the parameter types. Throws EConvertError for a wrong argument
  // count, a missing object or an argument that does not convert; the method's own exceptions
  // pass through.
  TMethodResult Invoke(TObject* self, const TClassInfo& actual,
                       std::span<const Variant> args) const;

 private:
  std::string Name_;
  std::vector<TParamInfo> Params_;
  const TTypeInfo* ResultType_;
  bool ClassLevel_;
  Invoker Invoker_;
};

// A class descriptor. Members are found ignoring ASCII case, own class first, then the parents.
struct TAMSORA_API TClassInfo {
  TClassInfo(std::string name, const TClassInfo* parent, std::string unitName,
             TObjectFactory factory, std::vector<TPropInfo> properties,
             std::vector<TMethodInfo> methods);
  // A descriptor is the identity of its class: it is neither copied nor moved.
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  [[nodiscard]] const std::string& Name() const { return Name_; }
  [[nodiscard]] const TClassInfo* Parent() const { return Parent_; }
  [[nodiscard]] const std::string& UnitName() const { return UnitName_; }
  // The virtual constructor; nil for abstract classes.
  [[nodiscard]] TObjectFactory Factory() const { return Factory_; }
  // A new instance through the virtual constructor, owned by the caller; throws Exception
  // "Cannot create an instance of abstract class <name>" when there is none.
  [[nodiscard]] TObject* Create() const;

  // The members the class itself declares, in declaration order.
  [[nodiscard]] const std::vector<TPropInfo>& OwnProperties() const { return Properties_; }
  [[nodiscard]] const std::vector<TMethodInfo>& OwnMethods() const { return Methods_; }
  // Every published property, the root class's first; a descendant's redeclaration replaces
  // the inherited property of that name in place.
  [[nodiscard]] std::vector<const TPropInfo*> Properties() const;
  [[nodiscard]] std::vector<const TMethodInfo*> Methods() const;

  // Nil when there is no such member.
  [[nodiscard]] const TPropInfo* FindProperty(std::string_view name) const;
  [[nodiscard]] const TMethodInfo* FindMethod(std::string_view name) const;

  // True when this is other or descends from it. Classes are identified by name and unit
  // together, so the answer is the same for descriptors seen on either side of a library
  // boundary, and classes of one name in different units stay apart.
  [[nodiscard]] bool InheritsFrom(const TClassInfo& other) const;

 private:
  std::string Name_;
  const TClassInfo* Parent_;
  std::string UnitName_;
  TObjectFactory Factory_;
  std::vector<TPropInfo> Properties_;
  std::vector<TMethodInfo> Methods_;
};

// By-name access, as a host uses it. Each throws EConvertError "Property <name> does not exist
// in class <class>" or "Method <name> does not exist in class <class>" for an unknown name, and
// what the property or method accessor throws otherwise.
TAMSORA_API Variant GetPropValue(TObject& object, std::string_view name);
TAMSORA_API void SetPropValue(TObject& object, std::string_view name, const Variant& value);
// Sets an enumeration property by element name (case ignored); EConvertError "Invalid property
// element: <text>" for a text that names no element, or for a property of another kind.
TAMSORA_API void SetEnumProp(TObject& object, std::string_view name, std::string_view element);
TAMSORA_API TObject* GetObjectProp(TObject& object, std::string_view name);
TAMSORA_API void SetObjectProp(TObject& object, std::string_view name, TObject* value);
// Invokes a method with a Variant result (Empty for none); EConvertError for an object result.
TAMSORA_API Variant InvokeMethod(TObject& object, std::string_view name,
                                 const std::vector<Variant>& args);
// Invokes a method with a class-kind result; the object is not owned by the caller unless the
// method says so. EConvertError for a method with another result.
TAMSORA_API TObject* InvokeObjectMethod(TObject& object, std::string_view name,
                                        const std::vector<Variant>& args);
// Invokes a class-level method of classInfo without an object; EConvertError for a per-object
// method.
TAMSORA_API Variant InvokeClassMethod(const TClassInfo& classInfo, std::string_view name,
                                      const std::vector<Variant>& args);

}  // namespace tamsora

#include "tamsora/class_builder.h"  // IWYU pragma: export
