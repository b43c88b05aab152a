/*
 * Finds properties and methods of a class by name at run time and reads, writes or calls them
 * through the functions stored in their descriptors. A by-name call looks the member up from the
 * object's own class towards the root, then hands over to the TPropInfo or TMethodInfo found,
 * which checks that the access is possible before it runs the stored function. The conversions in
 * class_detail turn variants into enumeration, set, ordinal and interface values and back. A
 * missing member or a refused access ends in an EConvertError that names the culprit.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "runtime/ascii_case.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"

namespace tamsora {

namespace {

bool IsText(const Variant& value) {
  return value.VarType() == TVarType::String || value.VarType() == TVarType::OleStr;
}

[[noreturn]] void ThrowInvalidElement(const std::string& element) {
  throw EConvertError("Invalid property element: " + element);
}

// Members of the chain from the root down, a descendant's member replacing the inherited one
// of the same name in place.
template <class Member>
std::vector<const Member*> Flatten(const TClassInfo& classInfo,
                                   const std::vector<Member>& (TClassInfo::*own)() const) {
  // Parent links lead only upwards, so the chain is collected first and then reversed.
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &classInfo; c != nullptr; c = c->Parent()) chain.push_back(c);
  std::vector<const Member*> result;
  std::reverse(chain.begin(), chain.end());  // the root class first
  for (const TClassInfo* c : chain) {
    for (const Member& member : (c->*own)()) {
      auto same = std::find_if(result.begin(), result.end(), [&](const Member* m) {
        return runtime::SameTextAscii(m->Name(), member.Name());
      });
      // Replacing in place keeps the inherited position: a root with Name and Size and a
      // descendant with its own size and Color give Name, size, Color. The pointers lead into the
      // vectors of the descriptors and are good only as long as those are.
      if (same != result.end())
        *same = &member;
      else
        result.push_back(&member);
    }
  }
  return result;
}

template <class Member>
const Member* FindIn(const TClassInfo& classInfo, std::string_view name,
                     const std::vector<Member>& (TClassInfo::*own)() const) {
  // Starts at the class itself, so a descendant's member hides an inherited one whose name differs
  // at most in ASCII case.
  for (const TClassInfo* c = &classInfo; c != nullptr; c = c->Parent()) {
    for (const Member& member : (c->*own)()) {
      if (runtime::SameTextAscii(member.Name(), name)) return &member;
    }
  }
  return nullptr;
}

// Turns the nil of a failed lookup into an exception, so callers can use the reference without a
// test.
const TPropInfo& RequireProperty(const TObject& object, std::string_view name) {
  const TPropInfo* prop = object.ClassInfo().FindProperty(name);
  if (prop == nullptr) {
    throw EConvertError("Property " + std::string(name) + " does not exist in class " +
                        object.ClassName());
  }
  return *prop;
}

const TMethodInfo& RequireMethod(const TClassInfo& classInfo, std::string_view name) {
  const TMethodInfo* method = classInfo.FindMethod(name);
  if (method == nullptr) {
    throw EConvertError("Method " + std::string(name) + " does not exist in class " +
                        classInfo.Name());
  }
  return *method;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions used by the accessors.

namespace class_detail {

void ThrowConvert(std::string message) { throw EConvertError(std::move(message)); }

void ThrowWrongClass(const TObject& object, const TClassInfo& expected) {
  throw EConvertError("An object of class " + object.ClassName() + " is not a " + expected.Name());
}

// Text is tried as an element name first, then as a Boolean or a number. For a type with the range
// 0 to 3, the text "2" that names no element gives 2, while "7" throws. Text that cannot be
// converted is reported as an EConvertError with the text in it, not as the variant's own error.
std::int64_t EnumOrdinalFromVariant(const TTypeInfo& info, const Variant& value) {
  if (IsText(value)) {
    std::string text = value.AsString();
    std::int32_t ordinal = info.GetEnumValue(text);
    if (ordinal >= 0) return ordinal;
    if (info.IsBoolean()) {
      try {
        return value.AsBoolean() ? 1 : 0;
      } catch (const EVariantError&) {
        ThrowInvalidElement(text);
      }
    }
    std::int64_t number = 0;
    try {
      number = value.AsInt64();
    } catch (const EVariantError&) {
      ThrowInvalidElement(text);
    }
    if (number < info.MinValue() || number > info.MaxValue()) ThrowInvalidElement(text);
    return number;
  }
  // Booleans skip the range test: the variant's own conversion decides, and the result is 0 or 1.
  if (info.IsBoolean()) return value.AsBoolean() ? 1 : 0;
  std::int64_t number = value.AsInt64();
  if (number < info.MinValue() || number > info.MaxValue()) {
    ThrowInvalidElement(std::to_string(number));
  }
  return number;
}

Variant EnumToVariant(const TTypeInfo& info, std::int64_t ordinal) {
  if (info.IsBoolean()) return Variant(ordinal != 0);
  std::string name = info.GetEnumName(ordinal);
  // An ordinal without a name goes out as a number, which EnumOrdinalFromVariant takes back if it
  // is within the type's range.
  if (name.empty()) return Variant(ordinal);
  return Variant(std::move(name));
}

std::uint32_t SetBitsFromVariant(const TTypeInfo& info, const Variant& value) {
  if (IsText(value)) {
    std::string text = value.AsString();
    // Only digits and signs make the text a number: "5" gives a mask with bits 0 and 2 set. Any
    // other text, the empty one included, goes to StringToSet as a list of elements.
    bool numeric = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '-' || c == '+';
    });
    if (!numeric) return info.StringToSet(text);
  }
  return static_cast<std::uint32_t>(value.AsInt64());
}

std::int64_t OrdinalFromVariant(const TTypeInfo& info, const Variant& value) {
  std::int64_t number = value.AsInt64();
  // Checked while the value still has 64 bits, so that a later narrowing cannot wrap it: with a
  // maximum of 255, the value 300 throws instead of turning into 44.
  if (number < info.MinValue() || number > info.MaxValue()) {
    throw EConvertError("Value " + std::to_string(number) + " is out of range for type " +
                        info.Name());
  }
  return number;
}

InterfacePtr<IInterface> InterfaceFromVariant(const Variant& value) {
  // Empty and Null both stand for no interface and give a nil pointer, without asking the variant
  // for one.
  if (value.IsEmpty() || value.IsNull()) return {};
  return value.AsInterface();
}

void ThrowInterfaceNotSupported(const TTypeInfo& info) {
  throw EConvertError("Interface not supported: " + info.Name());
}

std::string UnqualifiedName(std::string_view name) {
  // The last "::" counts, so "a::b::TItem" gives "TItem"; a name without one is returned whole.
  std::size_t colon = name.rfind("::");
  return std::string(colon == std::string_view::npos ? name : name.substr(colon + 2));
}

}  // namespace class_detail

// ---------------------------------------------------------------------------------------------
// TPropInfo

TPropInfo::TPropInfo(std::string name, const TTypeInfo& propType, VariantReader reader,
                     VariantWriter writer)
    : Name_(std::move(name)),
      PropType_(&propType),
      Writable_(static_cast<bool>(writer)),
      Reader_(std::move(reader)),
      Writer_(std::move(writer)) {}

// An object property has no variant accessors, so GetValue and SetValue throw for it and access
// goes through GetObject and SetObject. Without a writer it is read-only.
TPropInfo::TPropInfo(std::string name, const TTypeInfo& propType, ObjectReader reader,
                     ObjectWriter writer)
    : Name_(std::move(name)),
      PropType_(&propType),
      Writable_(static_cast<bool>(writer)),
      ObjectReader_(std::move(reader)),
      ObjectWriter_(std::move(writer)) {}

// A property described without accessors: reading or setting its value here throws, whatever
// writable says.
TPropInfo::TPropInfo(std::string name, const TTypeInfo& propType, bool writable)
    : Name_(std::move(name)), PropType_(&propType), Writable_(writable) {}

Variant TPropInfo::GetValue(TObject& object) const {
  if (!Reader_) {
    throw EConvertError("Property " + Name_ + " of type " + PropType_->Name() +
                        " has no variant value");
  }
  return Reader_(object);
}

void TPropInfo::SetValue(TObject& object, const Variant& value) const {
  if (!Writable_) throw EConvertError("Property " + Name_ + " is read-only");
  // Reached by a writable property that has no variant writer, such as an object property; the
  // read-only test comes first so that each case gets its own message.
  if (!Writer_) {
    throw EConvertError("Property " + Name_ + " of type " + PropType_->Name() +
                        " cannot be set from a variant");
  }
  Writer_(object, value);
}

TObject* TPropInfo::GetObject(TObject& object) const {
  if (!ObjectReader_) throw EConvertError("Property " + Name_ + " is not an object property");
  return ObjectReader_(object);
}

void TPropInfo::SetObject(TObject& object, TObject* value) const {
  // The reader is what marks an object property, so it is tested before the writer, whose absence
  // means read-only. A nil value is passed on to the writer.
  if (!ObjectReader_) throw EConvertError("Property " + Name_ + " is not an object property");
  if (!ObjectWriter_) throw EConvertError("Property " + Name_ + " is read-only");
  ObjectWriter_(object, value);
}

// ---------------------------------------------------------------------------------------------
// TMethodInfo

TMethodInfo::TMethodInfo(std::string name, std::vector<TParamInfo> params,
                         const TTypeInfo* resultType, bool classLevel, Invoker invoker)
    : Name_(std::move(name)),
      Params_(std::move(params)),
      ResultType_(resultType),
      ClassLevel_(classLevel),
      Invoker_(std::move(invoker)) {}

bool TMethodInfo::ReturnsObject() const {
  // A nil result type counts as returning no object.
  return ResultType_ != nullptr && ResultType_->Kind() == TTypeKind::Class;
}

// Arguments must match the parameters in number, as no defaults are filled in. self may be nil
// only for a class-level method; actual is the class the call was made on, which can be a
// descendant of the one that declares the method.
TMethodResult TMethodInfo::Invoke(TObject* self, const TClassInfo& actual,
                                  std::span<const Variant> args) const {
  if (args.size() != Params_.size()) {
    throw EConvertError("Method " + Name_ + " expects " + std::to_string(Params_.size()) +
                        " argument(s), got " + std::to_string(args.size()));
  }
  if (self == nullptr && !ClassLevel_) {
    throw EConvertError("Method " + Name_ + " needs an object");
  }
  return Invoker_(self, actual, args);
}

// ---------------------------------------------------------------------------------------------
// TClassInfo

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, std::string unitName,
                       TObjectFactory factory, std::vector<TPropInfo> properties,
                       std::vector<TMethodInfo> methods)
    : Name_(std::move(name)),
      Parent_(parent),
      UnitName_(std::move(unitName)),
      Factory_(factory),
      Properties_(std::move(properties)),
      Methods_(std::move(methods)) {}

TObject* TClassInfo::Create() const {
  // A class registered without a factory is abstract. This throws the base Exception, which a
  // handler for EConvertError does not catch.
  if (Factory_ == nullptr) {
    throw Exception("Cannot create an instance of abstract class " + Name_);
  }
  return Factory_();
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  return Flatten<TPropInfo>(*this, &TClassInfo::OwnProperties);
}

std::vector<const TMethodInfo*> TClassInfo::Methods() const {
  return Flatten<TMethodInfo>(*this, &TClassInfo::OwnMethods);
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  return FindIn<TPropInfo>(*this, name, &TClassInfo::OwnProperties);
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  return FindIn<TMethodInfo>(*this, name, &TClassInfo::OwnMethods);
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->Parent()) {
    // A class inherits from itself. Two descriptors with the same class and unit names count as
    // the same class even at different addresses; here letter case matters, unlike in member
    // lookup.
    if (c == &other || (c->Name() == other.Name() && c->UnitName() == other.UnitName())) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// By-name access

Variant GetPropValue(TObject& object, std::string_view name) {
  return RequireProperty(object, name).GetValue(object);
}

void SetPropValue(TObject& object, std::string_view name, const Variant& value) {
  RequireProperty(object, name).SetValue(object, value);
}

void SetEnumProp(TObject& object, std::string_view name, std::string_view element) {
  const TPropInfo& prop = RequireProperty(object, name);
  if (prop.Kind() != TTypeKind::Enumeration) {
    throw EConvertError("Property " + prop.Name() + " is not an enumeration");
  }
  // Stricter than the conversion from a variant: an element that GetEnumValue does not know is
  // refused here, before the fallback to numbers could accept it.
  if (prop.PropType().GetEnumValue(element) < 0) ThrowInvalidElement(std::string(element));
  prop.SetValue(object, Variant(std::string(element)));
}

TObject* GetObjectProp(TObject& object, std::string_view name) {
  return RequireProperty(object, name).GetObject(object);
}

void SetObjectProp(TObject& object, std::string_view name, TObject* value) {
  RequireProperty(object, name).SetObject(object, value);
}

Variant InvokeMethod(TObject& object, std::string_view name, const std::vector<Variant>& args) {
  const TMethodInfo& method = RequireMethod(object.ClassInfo(), name);
  // Refused before the call, so the method has no effects and no returned object is lost: this
  // function passes on only the Value of the result.
  if (method.ReturnsObject()) {
    throw EConvertError("Method " + method.Name() + " returns an object");
  }
  return method.Invoke(&object, object.ClassInfo(), args).Value;
}

TObject* InvokeObjectMethod(TObject& object, std::string_view name,
                            const std::vector<Variant>& args) {
  const TMethodInfo& method = RequireMethod(object.ClassInfo(), name);
  // The counterpart of the test in InvokeMethod: only the Object of the result is passed on, so a
  // method without one is refused before it runs.
  if (!method.ReturnsObject()) {
    throw EConvertError("Method " + method.Name() + " does not return an object");
  }
  return method.Invoke(&object, object.ClassInfo(), args).Object;
}

Variant InvokeClassMethod(const TClassInfo& classInfo, std::string_view name,
                          const std::vector<Variant>& args) {
  const TMethodInfo& method = RequireMethod(classInfo, name);
  // There is no object to pass, so the method must be class-level; Invoke would refuse a nil self
  // as well, but this message says why.
  if (!method.IsClassLevel()) {
    throw EConvertError("Method " + method.Name() + " is not a class method");
  }
  if (method.ReturnsObject()) {
    throw EConvertError("Method " + method.Name() + " returns an object");
  }
  // classInfo is passed as given, not the ancestor where the method was found, so the method can
  // tell which class it was called on.
  return method.Invoke(nullptr, classInfo, args).Value;
}

}  // namespace tamsora
