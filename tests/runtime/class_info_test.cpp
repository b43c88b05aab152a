// Class descriptors: a class with one published property of every kind, published methods of
// both levels, inherited members, read-only properties and by-name access errors.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"

namespace tamsora {
namespace {

using test::ThrowsWithMessage;
using test::ThrowsWithPrefix;

// Checks that properties and methods registered for a class can be reached by name. Two stub
// interface classes and a few registered classes come first, then tests that go through the class
// descriptor directly or through free functions such as SetPropValue, GetPropValue and
// InvokeMethod. A test usually touches one side by name and the other through the plain C++
// member, so a mistake in reading cannot hide one in writing. The objects live on the stack of
// their test and are not shared, whereas the descriptors belong to the classes and serve all
// tests. Where references matter, the stubs expose their count so a test can see that it returns
// to its starting point.
enum class TShade : std::uint8_t { shLight, shMedium, shDark };
// The names follow the declaration order, so ordinals and set bits can be worked out from it:
// shLight is 0 (bit value 1), shMedium is 1 (bit value 2), shDark is 2 (bit value 4). The
// enumeration and set tests below depend on these numbers; inserting an element would shift them.
TAMSORA_ENUM(TShade, "shLight", "shMedium", "shDark")

struct TPoint {
  // Nothing registers this struct. The Record property built from it is expected to report the
  // plain type name "record" and to refuse Variant access.
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// A minimal interface object on the stack: answers IInterface and IXQInterface.
class TProbe final : public IXQInterface {
 public:
  // Success hands the caller a counted reference, which is why AddRef comes before S_OK; a refusal
  // clears the out pointer and leaves the count alone. Answering IXQInterface is what lets a probe
  // be stored in the Interface property, in contrast to TPlainUnknown.
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (iid == IInterface::IID || iid == IXQInterface::IID) {
      *object = static_cast<IXQInterface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return ++Count; }
  // Counts down without deleting, because the probe is a local variable. The count starts at 0
  // rather than 1, so 0 means that nobody holds a reference, and a test may still read it after
  // the last release.
  std::int32_t Release() override { return --Count; }
  std::string GetVersion() override { return "1.0.0.0"; }
  std::int32_t GetRefCount() override { return Count; }
  std::string GetClassName() override { return "TProbe"; }
  TObject* GetObject() override { return nullptr; }

  std::int32_t Count = 0;
};

// Answers IInterface only.
class TPlainUnknown final : public IInterface {
 public:
  // The out pointer is cleared before the check, so a refused caller gets null. Refusing
  // IXQInterface is the point of this class: it can travel in a Variant as IInterface, yet it
  // cannot be assigned to the Interface property.
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    *object = nullptr;
    if (iid != IInterface::IID) return E_NOINTERFACE;
    *object = static_cast<IInterface*>(this);
    AddRef();
    return S_OK;
  }
  std::int32_t AddRef() override { return ++Count; }
  // As in TProbe, reaching 0 frees nothing, so a stack object can be used and its count read
  // afterwards.
  std::int32_t Release() override { return --Count; }

  std::int32_t Count = 0;
};

// Holds one public member per property kind, so tests can set or inspect the raw value beside the
// access by name. The getters, setters and methods further down cover the forms of registration
// that do not map straight to a member.
class TEveryKind : public TObject {
  TAMSORA_CLASS(TEveryKind, TObject)

  std::int8_t ShortIntValue = 0;
  std::uint8_t ByteValue = 0;
  std::int16_t SmallIntValue = 0;
  std::uint16_t WordValue = 0;
  std::int32_t IntegerValue = 0;
  std::uint32_t CardinalValue = 0;
  // Starts as a visible letter, as does the wide one below, so a test can tell that writing empty
  // text left the character as it was.
  char CharValue = 'a';
  char16_t WideCharValue = u'a';
  bool BooleanValue = false;
  TShade EnumValue = TShade::shLight;
  TSet<TShade> SetValue;
  float SingleValue = 0;
  double DoubleValue = 0;
  long double ExtendedValue = 0;
  Currency CurrencyValue;
  TDateTime DateTimeValue;
  TShortString ShortStringValue;
  std::string StringValue;
  std::u16string WideStringValue;
  Variant VariantValue;
  std::int64_t Int64Value = 0;
  std::uint64_t UInt64Value = 0;
  std::vector<std::int32_t> DynArrayValue;
  // A plain pointer that owns nothing; tests aim it at other stack objects. Its type is the class
  // itself, so the descriptor of the Object property has to lead back to the descriptor it belongs
  // to.
  TEveryKind* ObjectValue = nullptr;
  std::function<void()> MethodValue;
  // Holds a counted reference. When it points at a stack probe declared after the object, it must
  // be cleared before the scope ends: the probe is destroyed first, and this member's destructor
  // would then call Release on a dead object.
  InterfacePtr<IXQInterface> InterfaceValue;
  std::array<std::int32_t, 3> StaticArrayValue{};
  TPoint RecordValue;

  std::int32_t GetId() const { return 42; }
  const std::string& GetLabel() const { return Label_; }
  // Adds brackets so that a write through the setter differs from a direct store: writing "x" must
  // read back as "<x>".
  void SetLabel(const std::string& label) { Label_ = "<" + label + ">"; }
  void SetGuarded(std::int32_t value) {
    // Throws before the assignment, so a rejected value leaves IntegerValue as it was.
    if (value < 0) throw Exception("negative");
    IntegerValue = value;
  }

  std::string Greet(const std::string& whom) const { return "Hello, " + whom; }
  std::int32_t Sum(std::int32_t a, std::int32_t b) { return a + b; }
  void Reset() { IntegerValue = 0; }
  TEveryKind* Child() { return ObjectValue; }
  // The count check shows that the argument is kept alive during the call: a fresh TProbe stands
  // at 0, so the result is true only while somebody holds a reference to it.
  bool Accepts(IXQInterface* link) { return link != nullptr && link->GetRefCount() > 0; }
  // The descriptor parameter is filled in by the invocation, not by the caller: it gets no name in
  // the registration, and callers pass an empty argument list. It carries the class the call was
  // made for, which may be a descendant of the one that registered the method.
  static std::string Describe(const TClassInfo& actual) {
    return actual.Name() + " in " + actual.UnitName();
  }
  static std::int32_t Twice(std::int32_t value) { return 2 * value; }

 private:
  std::string Label_;
};

// Shows the accepted forms: a member pointer for direct access, a getter alone for a read-only
// property, a getter or member paired with a setter, and methods with one name per caller-supplied
// parameter. Order counts here: Integer is the fifth entry, and the lookup test expects it at
// index 4 of the full list. "Integer" and "Guarded" share the member IntegerValue, so a write
// through one shows in the other.
TAMSORA_REGISTER_CLASS(TEveryKind, "Tamsora_Test_EveryKind", [](auto& c) {
  c.Property("ShortInt", &TEveryKind::ShortIntValue)
      .Property("Byte", &TEveryKind::ByteValue)
      .Property("SmallInt", &TEveryKind::SmallIntValue)
      .Property("Word", &TEveryKind::WordValue)
      .Property("Integer", &TEveryKind::IntegerValue)
      .Property("Cardinal", &TEveryKind::CardinalValue)
      .Property("Char", &TEveryKind::CharValue)
      .Property("WideChar", &TEveryKind::WideCharValue)
      .Property("Boolean", &TEveryKind::BooleanValue)
      .Property("Enum", &TEveryKind::EnumValue)
      .Property("Set", &TEveryKind::SetValue)
      .Property("Single", &TEveryKind::SingleValue)
      .Property("Double", &TEveryKind::DoubleValue)
      .Property("Extended", &TEveryKind::ExtendedValue)
      .Property("Currency", &TEveryKind::CurrencyValue)
      .Property("DateTime", &TEveryKind::DateTimeValue)
      .Property("ShortString", &TEveryKind::ShortStringValue)
      .Property("String", &TEveryKind::StringValue)
      .Property("WideString", &TEveryKind::WideStringValue)
      .Property("Variant", &TEveryKind::VariantValue)
      .Property("Int64", &TEveryKind::Int64Value)
      .Property("UInt64", &TEveryKind::UInt64Value)
      .Property("DynArray", &TEveryKind::DynArrayValue)
      .Property("Object", &TEveryKind::ObjectValue)
      .Property("Method", &TEveryKind::MethodValue)
      .Property("Interface", &TEveryKind::InterfaceValue)
      .Property("StaticArray", &TEveryKind::StaticArrayValue)
      .Property("Record", &TEveryKind::RecordValue)
      .ReadOnly("Id", &TEveryKind::GetId)
      .Property("Label", &TEveryKind::GetLabel, &TEveryKind::SetLabel)
      .Property("Guarded", &TEveryKind::IntegerValue, &TEveryKind::SetGuarded)
      .Method("Greet", &TEveryKind::Greet, {"Whom"})
      .Method("Sum", &TEveryKind::Sum, {"A", "B"})
      .Method("Reset", &TEveryKind::Reset)
      .Method("Child", &TEveryKind::Child)
      .Method("Accepts", &TEveryKind::Accepts, {"Link"})
      .ClassMethod("Describe", &TEveryKind::Describe)
      .ClassMethod("Twice", &TEveryKind::Twice, {"Value"})
      .ClassMethod("UnitOf", [](const TClassInfo& actual) { return actual.UnitName(); });
})

// A descendant that adds a property and redeclares an inherited one under another case.
class TDerivedKind : public TEveryKind {
  TAMSORA_CLASS(TDerivedKind, TEveryKind)
  std::string Extra;
  // Separate storage from the inherited IntegerValue. The registration below publishes it as
  // "INTEGER", so access by that name, in whatever case, on a TDerivedKind reaches this member and
  // leaves the base one untouched.
  std::int32_t Redeclared = 0;
};

TAMSORA_REGISTER_CLASS(TDerivedKind, "Tamsora_Test_Derived", [](auto& c) {
  // The lookup test addresses these two by position: Extra is own property 0 and INTEGER is own
  // property 1.
  c.Property("Extra", &TDerivedKind::Extra).Property("INTEGER", &TDerivedKind::Redeclared);
})

// Two classes that refer to each other through class-kind properties.
class TRight;
// TRight is only declared at this point, which is enough for a pointer. Both registrations come
// after both class bodies, so each Partner property can name a complete class.
class TLeft : public TObject {
  TAMSORA_CLASS(TLeft, TObject)
  TRight* Partner = nullptr;
};
class TRight : public TObject {
  TAMSORA_CLASS(TRight, TObject)
  TLeft* Partner = nullptr;
};
TAMSORA_REGISTER_CLASS(TLeft, "Tamsora_Test_Pair",
                       [](auto& c) { c.Property("Partner", &TLeft::Partner); })
TAMSORA_REGISTER_CLASS(TRight, "Tamsora_Test_Pair",
                       [](auto& c) { c.Property("Partner", &TRight::Partner); })

// An object that is also an interface, as the reference-counted objects are.
class TCountedNode : public TObject, public IInterface {
  // Names TObject alone as the parent, although the class also derives from IInterface. A pointer
  // to it therefore converts to an object and to an interface, and the method below tests which of
  // the two its result counts as.
  TAMSORA_CLASS(TCountedNode, TObject)
  HRESULT QueryInterface(const TGUID& /*iid*/, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Returns a constant and counts nothing, as does Release, so the lifetime of these nodes is that
  // of the test's local variables.
  std::int32_t AddRef() override { return 1; }
  std::int32_t Release() override { return 1; }
  TCountedNode* Next() { return NextNode; }
  TCountedNode* NextNode = nullptr;
};
// The result type TCountedNode* is deduced here; it has to be taken as an object, not as an
// interface, for InvokeObjectMethod to work on it.
TAMSORA_REGISTER_CLASS(TCountedNode, "Tamsora_Test_Pair",
                       [](auto& c) { c.Method("Next", &TCountedNode::Next); })

TEST(ClassInfo, DeducesTheTypeDescriptorOfEveryKind) {
  struct Case {
    const char* Property;
    TTypeKind Kind;
    const char* TypeName;
  };
  // Names of compound types are built from their element: "set of TShade", "array of Integer", and
  // "array[0..2] of Integer" for three elements. An interface is named by its GUID in braces. The
  // kind is coarser than the name: Boolean counts as an enumeration, Currency and TDateTime as
  // floats, and UInt64 shares the kind Int64.
  const Case cases[] = {
      {"ShortInt", TTypeKind::Integer, "ShortInt"},
      {"Byte", TTypeKind::Integer, "Byte"},
      {"SmallInt", TTypeKind::Integer, "SmallInt"},
      {"Word", TTypeKind::Integer, "Word"},
      {"Integer", TTypeKind::Integer, "Integer"},
      {"Cardinal", TTypeKind::Integer, "Cardinal"},
      {"Char", TTypeKind::Char, "Char"},
      {"WideChar", TTypeKind::WChar, "WideChar"},
      {"Boolean", TTypeKind::Enumeration, "Boolean"},
      {"Enum", TTypeKind::Enumeration, "TShade"},
      {"Set", TTypeKind::Set, "set of TShade"},
      {"Single", TTypeKind::Float, "Single"},
      {"Double", TTypeKind::Float, "Double"},
      {"Extended", TTypeKind::Float, "Extended"},
      {"Currency", TTypeKind::Float, "Currency"},
      {"DateTime", TTypeKind::Float, "TDateTime"},
      {"ShortString", TTypeKind::ShortString, "ShortString"},
      {"String", TTypeKind::LString, "string"},
      {"WideString", TTypeKind::WString, "WideString"},
      {"Variant", TTypeKind::Variant, "Variant"},
      {"Int64", TTypeKind::Int64, "Int64"},
      {"UInt64", TTypeKind::Int64, "UInt64"},
      {"DynArray", TTypeKind::DynArray, "array of Integer"},
      {"Object", TTypeKind::Class, "TEveryKind"},
      {"Method", TTypeKind::Method, "method"},
      {"Interface", TTypeKind::Interface, "{1B13D775-7BD4-4B79-A334-B715DC57B39C}"},
      {"StaticArray", TTypeKind::Array, "array[0..2] of Integer"},
      {"Record", TTypeKind::Record, "record"},
  };
  const TClassInfo& info = TEveryKind::StaticClassInfo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Property);
    const TPropInfo* prop = info.FindProperty(c.Property);
    // Stops the test at a missing property, since the next lines dereference the pointer.
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Kind(), c.Kind);
    EXPECT_EQ(prop->PropType().Name(), c.TypeName);
  }
  // The kind Integer covers several widths, so size and sign come from the ordinal type. Cardinal
  // is unsigned with 32 bits, hence the maximum 4294967295, which a signed 32-bit bound could not
  // hold.
  const TTypeInfo& ordinals = info.FindProperty("Cardinal")->PropType();
  EXPECT_EQ(ordinals.OrdType(), TOrdType::ULong);
  EXPECT_EQ(ordinals.MaxValue(), 4294967295);
  EXPECT_EQ(info.FindProperty("Currency")->PropType().FloatType(), TFloatType::Currency);
  EXPECT_EQ(info.FindProperty("DateTime")->PropType().FloatType(), TFloatType::DateTime);
  EXPECT_TRUE(info.FindProperty("UInt64")->PropType().IsUnsigned64());
  EXPECT_EQ(info.FindProperty("Set")->PropType().ElementType()->Name(), "TShade");
  // Compares addresses: a class has one descriptor, and the property type must point to that one,
  // not to an equal copy.
  EXPECT_EQ(info.FindProperty("Object")->PropType().ClassType(), &TEveryKind::StaticClassInfo());
  EXPECT_EQ(info.FindProperty("Interface")->PropType().Guid(), IXQInterface::IID);
  EXPECT_EQ(info.FindProperty("StaticArray")->PropType().ElementCount(), 3U);
}

TEST(ClassInfo, WritesEveryVariantKindConvertedToTheMemberType) {
  // The order of these locals matters. They are destroyed in reverse: first the table with its
  // Variant reference, then the probe, and the object last, which is why its interface member is
  // reset by hand at the end.
  TEveryKind object;
  TProbe probe;
  struct Case {
    const char* Property;
    Variant Value;
    // Looks at the member itself instead of calling GetPropValue, so a wrong conversion on writing
    // cannot be cancelled out by the same mistake on reading.
    std::function<bool(const TEveryKind&)> Check;
  };
  // Many values arrive in another type than the member's, so the conversion is tested along with
  // the store. "-7" becomes a number, "xyz" gives its first character, "SHDARK" matches in spite
  // of its case, and 300 characters are cut to the 255 a short string holds. The array converts
  // element by element: 1, "2" and 3.0 become {1, 2, 3}. 4000000000 is passed as 64 bits because
  // it exceeds a signed 32-bit integer.
  const Case cases[] = {
      {"ShortInt", Variant("-7"), [](auto& o) { return o.ShortIntValue == -7; }},
      {"Byte", Variant(200), [](auto& o) { return o.ByteValue == 200; }},
      {"SmallInt", Variant(-30000), [](auto& o) { return o.SmallIntValue == -30000; }},
      {"Word", Variant(65535), [](auto& o) { return o.WordValue == 65535; }},
      {"Integer", Variant(-123456), [](auto& o) { return o.IntegerValue == -123456; }},
      {"Cardinal", Variant(std::int64_t{4000000000}),
       [](auto& o) { return o.CardinalValue == 4000000000U; }},
      {"Char", Variant("xyz"), [](auto& o) { return o.CharValue == 'x'; }},
      {"WideChar", Variant(std::u16string(u"\u00e9t\u00e9")),
       [](auto& o) { return o.WideCharValue == u'\u00e9'; }},
      {"Boolean", Variant(true), [](auto& o) { return o.BooleanValue; }},
      {"Enum", Variant("SHDARK"), [](auto& o) { return o.EnumValue == TShade::shDark; }},
      {"Set", Variant("[shLight, shDark]"),
       [](auto& o) {
         return o.SetValue == TSet<TShade>{TShade::shLight, TShade::shDark};
       }},
      {"Single", Variant(1.5), [](auto& o) { return o.SingleValue == 1.5F; }},
      {"Double", Variant(2.25), [](auto& o) { return o.DoubleValue == 2.25; }},
      {"Extended", Variant(3.5), [](auto& o) { return o.ExtendedValue == 3.5L; }},
      {"Currency", Variant(Currency::FromScaled(12345)),
       [](auto& o) { return o.CurrencyValue == Currency::FromScaled(12345); }},
      {"DateTime", Variant(TDateTime(45000.5)),
       [](auto& o) { return o.DateTimeValue == TDateTime(45000.5); }},
      {"ShortString", Variant(std::string(300, 's')),
       [](auto& o) { return o.ShortStringValue.Text() == std::string(255, 's'); }},
      {"String", Variant("text"), [](auto& o) { return o.StringValue == "text"; }},
      {"WideString", Variant("wide"), [](auto& o) { return o.WideStringValue == u"wide"; }},
      {"Variant", Variant::Null(), [](auto& o) { return o.VariantValue.IsNull(); }},
      {"Int64", Variant("9000000000"), [](auto& o) { return o.Int64Value == 9000000000; }},
      {"UInt64", Variant(std::int64_t{77}), [](auto& o) { return o.UInt64Value == 77U; }},
      {"DynArray", Variant::Array({Variant(1), Variant("2"), Variant(3.0)}),
       [](auto& o) {
         return o.DynArrayValue == std::vector<std::int32_t>{1, 2, 3};
       }},
      {"Interface", Variant(InterfacePtr<IInterface>(&probe)),
       [&probe](auto& o) { return o.InterfaceValue.Get() == &probe; }},
      {"Label", Variant("x"), [](auto& o) { return o.GetLabel() == "<x>"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Property);
    SetPropValue(object, c.Property, c.Value);
    EXPECT_TRUE(c.Check(object));
  }
  // Until here two references exist, the member's and the one in the table. Dropping the member's
  // leaves the 1 checked next, and keeps the object's later destructor from releasing a probe that
  // is already gone.
  object.InterfaceValue.Reset();
  EXPECT_EQ(probe.Count, 1);  // only the table's Variant still holds a reference
}

TEST(ClassInfo, ReadsEveryVariantKind) {
  TEveryKind object;
  object.ShortIntValue = -5;
  object.WordValue = 65000;
  object.CardinalValue = 4000000000U;
  object.CharValue = 'q';
  object.WideCharValue = u'\u00e9';
  object.BooleanValue = true;
  object.EnumValue = TShade::shMedium;
  object.SetValue = {TShade::shLight, TShade::shDark};
  object.SingleValue = 0.5F;
  object.ExtendedValue = 1.25L;
  object.CurrencyValue = Currency::FromScaled(-5);
  object.DateTimeValue = TDateTime(2.5);
  object.ShortStringValue = TShortString("short");
  object.WideStringValue = u"wide";
  object.VariantValue = Variant(std::int16_t{9});
  object.Int64Value = -9000000000;
  // Above the largest signed 64-bit value (about 9.22e18), so it survives the reading only if the
  // unsigned type is kept all the way into the Variant.
  object.UInt64Value = 18000000000000000000U;
  object.DynArrayValue = {4, 5};
  struct Case {
    const char* Property;
    Variant Expected;
  };
  // Integers are expected in a Variant of their value, enumerations as element names, and sets as
  // a comma list without brackets, although the writing test used brackets. Extended is compared
  // with a double; 1.25 is exact in both, so narrowing loses nothing. Id has no member to prepare:
  // its getter returns 42.
  const Case cases[] = {
      {"ShortInt", Variant(std::int8_t{-5})},
      {"Word", Variant(std::uint16_t{65000})},
      {"Cardinal", Variant(std::uint32_t{4000000000U})},
      {"Char", Variant("q")},
      {"WideChar", Variant(std::u16string(u"\u00e9"))},
      {"Boolean", Variant(true)},
      {"Enum", Variant("shMedium")},
      {"Set", Variant("shLight,shDark")},
      {"Single", Variant(0.5F)},
      {"Extended", Variant(1.25)},
      {"Currency", Variant(Currency::FromScaled(-5))},
      {"DateTime", Variant(TDateTime(2.5))},
      {"ShortString", Variant("short")},
      {"WideString", Variant(std::u16string(u"wide"))},
      {"Variant", Variant(std::int16_t{9})},
      {"Int64", Variant(std::int64_t{-9000000000})},
      {"UInt64", Variant(std::uint64_t{18000000000000000000U})},
      {"DynArray", Variant::Array({Variant(4), Variant(5)})},
      {"Id", Variant(42)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Property);
    EXPECT_TRUE(GetPropValue(object, c.Property) == c.Expected);
  }
}

TEST(ClassInfo, EnumerationsTakeNamesIgnoringCaseOrOrdinalsInRange) {
  TEveryKind object;
  // A number is taken as an ordinal, and so is a text made of digits: 2 selects shDark, "1"
  // selects shMedium.
  SetPropValue(object, "Enum", Variant(2));
  EXPECT_EQ(object.EnumValue, TShade::shDark);
  SetPropValue(object, "Enum", Variant("1"));
  EXPECT_EQ(object.EnumValue, TShade::shMedium);
  SetEnumProp(object, "enum", "SHLIGHT");
  EXPECT_EQ(object.EnumValue, TShade::shLight);

  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { SetEnumProp(object, "Enum", "shPale"); },
                                               "Invalid property element: shPale"));
  // The ordinals end at 2, so 3 is the first value past the range.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { SetPropValue(object, "Enum", Variant(3)); },
                                               "Invalid property element: 3"));
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { SetEnumProp(object, "Integer", "x"); },
                                               "Property Integer is not an enumeration"));
  // Still the value set before the three failures: a rejected write must not change the member.
  EXPECT_EQ(object.EnumValue, TShade::shLight);
}

TEST(ClassInfo, BooleansTakeElementNamesAndBooleanTexts) {
  struct Case {
    Variant Value;
    bool Expected;
  };
  // A number counts as true when it is not zero, so "-1" and 2 are both true, while names are
  // matched without regard to case.
  const Case cases[] = {{Variant("true"), true},
                        {Variant("FALSE"), false},
                        {Variant("-1"), true},
                        {Variant("0"), false},
                        {Variant(std::int32_t{2}), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value.AsString());
    TEveryKind object;
    // Starts from the opposite of the expected value; otherwise a write that did nothing would
    // pass whenever the default happened to match.
    object.BooleanValue = !c.Expected;
    SetPropValue(object, "Boolean", c.Value);
    EXPECT_EQ(object.BooleanValue, c.Expected);
  }
  TEveryKind object;
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>(
      [&] { SetPropValue(object, "Boolean", Variant("yes")); }, "Invalid property element: yes"));
}

TEST(ClassInfo, SetsTakeElementListsOrBitPatterns) {
  TEveryKind object;
  // Digits are read as a bit pattern: 5 is binary 101, which is shLight (1) plus shDark (4). A
  // name gives the bit of its ordinal, so "shmedium" yields 2, and "[]" empties the set.
  SetPropValue(object, "Set", Variant("5"));
  EXPECT_EQ(object.SetValue.Bits(), 5U);
  SetPropValue(object, "Set", Variant("shmedium"));
  EXPECT_EQ(object.SetValue.Bits(), 2U);
  SetPropValue(object, "Set", Variant("[]"));
  EXPECT_EQ(object.SetValue.Bits(), 0U);
  SetPropValue(object, "Set", Variant(6));
  EXPECT_EQ(object.SetValue.Bits(), 6U);

  const TTypeInfo& set = TypeInfoOf<TSet<TShade>>();
  // 7 has all three bits set (1 + 2 + 4). The second argument asks for the brackets, which the
  // text from GetPropValue does not have.
  EXPECT_EQ(set.SetToString(7, true), "[shLight,shMedium,shDark]");
  // Three ways to be malformed: an unknown element, a trailing comma that leaves an empty element,
  // and an opening bracket without its partner.
  for (const char* bad : {"[shLight,shPale]", "shLight,", "[shLight"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(ThrowsWithPrefix<EConvertError>([&] { static_cast<void>(set.StringToSet(bad)); },
                                                "Invalid property element: "));
  }
}

TEST(ClassInfo, CharactersTakeTheFirstCharacterAndIgnoreEmptyText) {
  TEveryKind object;
  SetPropValue(object, "Char", Variant(""));
  SetPropValue(object, "WideChar", Variant(""));
  EXPECT_EQ(object.CharValue, 'a');
  EXPECT_EQ(object.WideCharValue, u'a');
  SetPropValue(object, "Char", Variant(65));  // the text of the number: "65"
  EXPECT_EQ(object.CharValue, '6');
}

TEST(ClassInfo, OrdinalsOutOfTheirRangeAreRejected) {
  TEveryKind object;
  // A value other than the default, so the last check can tell a member left alone from one reset
  // to 0 or overwritten with a wrapped number; 300 cut to 8 bits would be 44.
  object.ByteValue = 7;
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { SetPropValue(object, "Byte", Variant(300)); },
                                               "Value 300 is out of range for type Byte"));
  // Without a range check, -1 would turn into 4294967295 in an unsigned 32-bit member.
  EXPECT_TRUE(ThrowsWithPrefix<EConvertError>(
      [&] { SetPropValue(object, "Cardinal", Variant(-1)); }, "Value -1 is out of range"));
  EXPECT_EQ(object.ByteValue, 7);
}

TEST(ClassInfo, InterfacePropertiesQueryThePropertysInterface) {
  TEveryKind object;
  TPlainUnknown plain;
  EXPECT_TRUE(ThrowsWithPrefix<EConvertError>(
      [&] { SetPropValue(object, "Interface", Variant(InterfacePtr<IInterface>(&plain))); },
      "Interface not supported"));
  // The Variant's reference has ended with the temporary, and the failed query must not have left
  // one of its own, so the count is back at 0.
  EXPECT_EQ(plain.Count, 0);
  EXPECT_FALSE(object.InterfaceValue);

  TProbe probe;
  object.InterfaceValue = InterfacePtr<IXQInterface>(&probe);
  SetPropValue(object, "Interface", Variant());  // Empty clears the reference
  EXPECT_FALSE(object.InterfaceValue);
  // Writing Empty released the member's reference, the only one left. This also makes it fine for
  // the probe to be destroyed before the object.
  EXPECT_EQ(probe.Count, 0);
}

TEST(ClassInfo, ClassPropertiesAreReadAndWrittenAsObjects) {
  TEveryKind object;
  TEveryKind child;
  TDerivedKind derived;
  SetObjectProp(object, "object", &child);
  EXPECT_EQ(object.ObjectValue, &child);
  SetObjectProp(object, "Object", &derived);  // a descendant is accepted
  EXPECT_EQ(GetObjectProp(object, "Object"), &derived);
  SetObjectProp(object, "Object", nullptr);
  EXPECT_EQ(object.ObjectValue, nullptr);

  TLeft left;
  TRight right;
  // The class is checked against the property's type before the store: TLeft does not descend from
  // TEveryKind, whereas TDerivedKind above does.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { SetObjectProp(object, "Object", &left); },
                                               "An object of class TLeft is not a TEveryKind"));
  SetObjectProp(left, "Partner", &right);
  SetObjectProp(right, "Partner", &left);
  EXPECT_EQ(GetObjectProp(right, "Partner"), &left);
  // Although TRight was only forward-declared when TLeft was defined, the property type must
  // resolve to TRight's own descriptor.
  EXPECT_EQ(TLeft::StaticClassInfo().FindProperty("Partner")->PropType().ClassType(),
            &TRight::StaticClassInfo());
}

TEST(ClassInfo, KindsWithoutAVariantFormRefuseVariantAccess) {
  TEveryKind object;
  // These kinds are published and can be described, but have no Variant form, so reading and
  // writing both throw. The Object property remains reachable through GetObjectProp and
  // SetObjectProp.
  for (const char* name : {"Object", "Method", "StaticArray", "Record"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(GetPropValue(object, name), EConvertError);
    EXPECT_THROW(SetPropValue(object, name, Variant(1)), EConvertError);
  }
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { GetObjectProp(object, "Integer"); },
                                               "Property Integer is not an object property"));
}

TEST(ClassInfo, ReadOnlyPropertiesHaveNoWriter) {
  TEveryKind object;
  const TPropInfo* id = TEveryKind::StaticClassInfo().FindProperty("id");
  ASSERT_NE(id, nullptr);
  // Id was registered with a getter alone, while Integer, given as a member pointer, can be
  // written as well.
  EXPECT_FALSE(id->IsWritable());
  EXPECT_TRUE(TEveryKind::StaticClassInfo().FindProperty("Integer")->IsWritable());
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { SetPropValue(object, "Id", Variant(1)); },
                                               "Property Id is read-only"));
}

TEST(ClassInfo, SetterExceptionsPassThroughAndKeepTheValue) {
  TEveryKind object;
  SetPropValue(object, "Guarded", Variant(5));
  // The setter's own exception must arrive with its text unchanged, not replaced by a conversion
  // error about the property.
  EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { SetPropValue(object, "Guarded", Variant(-1)); },
                                           "negative"));
  EXPECT_EQ(GetPropValue(object, "Guarded").AsInteger(), 5);
}

TEST(ClassInfo, LookupIgnoresCaseAndPrefersTheOwnClass) {
  const TClassInfo& derived = TDerivedKind::StaticClassInfo();
  EXPECT_EQ(derived.FindProperty("EXTRA"), &derived.OwnProperties()[0]);
  // Compares pointers: an inherited property is found as the parent's own entry, not as a copy
  // made for the descendant.
  EXPECT_EQ(derived.FindProperty("shortint"),
            TEveryKind::StaticClassInfo().FindProperty("ShortInt"));
  EXPECT_EQ(derived.FindProperty("Integer"), &derived.OwnProperties()[1]);
  EXPECT_NE(derived.FindMethod("GREET"), nullptr);
  EXPECT_EQ(derived.FindProperty("Missing"), nullptr);
  // A name must match in full; a prefix of "Integer" finds nothing.
  EXPECT_EQ(derived.FindProperty("Intege"), nullptr);

  TDerivedKind object;
  SetPropValue(object, "integer", Variant(8));
  EXPECT_EQ(object.Redeclared, 8);
  EXPECT_EQ(object.IntegerValue, 0);

  // The whole list: inherited first, the redeclaration in the inherited place, own additions last.
  std::vector<const TPropInfo*> all = derived.Properties();
  // The descendant adds two properties, but INTEGER takes the place of the inherited Integer, so
  // the list grows by one. The assertion also protects the index and back() below.
  ASSERT_EQ(all.size(), TEveryKind::StaticClassInfo().OwnProperties().size() + 1);
  EXPECT_EQ(all[4], &derived.OwnProperties()[1]);
  EXPECT_EQ(all.back()->Name(), "Extra");
}

TEST(ClassInfo, UnknownNamesRaiseConvertErrorsNamingTheClass) {
  TDerivedKind object;
  // The message names the class of the object, even though the search also went through its
  // parent.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>(
      [&] { GetPropValue(object, "Nope"); }, "Property Nope does not exist in class TDerivedKind"));
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { InvokeMethod(object, "Nope", {}); },
                                               "Method Nope does not exist in class TDerivedKind"));
}

TEST(ClassInfo, MethodsAreInvokedByNameWithConvertedArguments) {
  TDerivedKind object;
  EXPECT_EQ(InvokeMethod(object, "greet", {Variant("Bob")}).AsString(), "Hello, Bob");
  // Arguments are converted to the parameter types first: "2" and 3.0 become 2 and 3, which add up
  // to 5.
  EXPECT_EQ(InvokeMethod(object, "Sum", {Variant("2"), Variant(3.0)}).AsInteger(), 5);
  object.IntegerValue = 9;
  // A method without a result yields an Empty Variant, so the effect has to be checked on the
  // member.
  EXPECT_TRUE(InvokeMethod(object, "Reset", {}).IsEmpty());
  EXPECT_EQ(object.IntegerValue, 0);

  TProbe probe;
  EXPECT_TRUE(
      InvokeMethod(object, "Accepts", {Variant(InterfacePtr<IInterface>(&probe))}).AsBoolean());
  EXPECT_EQ(probe.Count, 0);  // the call's reference is gone after the call

  // The number of arguments is compared with the number of parameters, and a mismatch is an
  // EConvertError. An argument that fails to convert, as "x" does below, surfaces as the Variant's
  // own EVariantError instead.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { InvokeMethod(object, "Sum", {Variant(1)}); },
                                               "Method Sum expects 2 argument(s), got 1"));
  EXPECT_THROW(InvokeMethod(object, "Sum", {Variant("x"), Variant(1)}), EVariantError);
}

TEST(ClassInfo, MethodsDescribeTheirParametersAndResult) {
  const TMethodInfo* sum = TEveryKind::StaticClassInfo().FindMethod("Sum");
  ASSERT_NE(sum, nullptr);
  ASSERT_EQ(sum->Params().size(), 2U);
  EXPECT_EQ(sum->Params()[1].Name, "B");
  EXPECT_EQ(sum->Params()[1].ParamType->Name(), "Integer");
  EXPECT_EQ(sum->ResultType()->Name(), "Integer");
  EXPECT_FALSE(sum->IsClassLevel());
  // No result is described by a null type, so code that reads the result type has to test for null
  // first.
  EXPECT_EQ(TEveryKind::StaticClassInfo().FindMethod("Reset")->ResultType(), nullptr);
  EXPECT_EQ(TEveryKind::StaticClassInfo().FindMethod("Accepts")->Params()[0].ParamType->Kind(),
            TTypeKind::Interface);
}

TEST(ClassInfo, ClassMethodsRunForTheActualClassWithOrWithoutAnObject) {
  TDerivedKind object;
  // Describe is registered on TEveryKind, yet it receives the descriptor of the object's actual
  // class, so both the name and the unit are those of the descendant.
  EXPECT_EQ(InvokeMethod(object, "Describe", {}).AsString(),
            "TDerivedKind in Tamsora_Test_Derived");
  EXPECT_EQ(InvokeClassMethod(TEveryKind::StaticClassInfo(), "describe", {}).AsString(),
            "TEveryKind in Tamsora_Test_EveryKind");
  EXPECT_EQ(InvokeClassMethod(TDerivedKind::StaticClassInfo(), "Twice", {Variant(21)}).AsInteger(),
            42);
  EXPECT_EQ(InvokeMethod(object, "UnitOf", {}).AsString(), "Tamsora_Test_Derived");
  // Greet works on an instance, and here there is only a descriptor. The call by name refuses it,
  // and the direct Invoke below refuses it too when the object is null, with a message of its own.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>(
      [] { InvokeClassMethod(TEveryKind::StaticClassInfo(), "Greet", {Variant("x")}); },
      "Method Greet is not a class method"));
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>(
      [] {
        TEveryKind::StaticClassInfo().FindMethod("Greet")->Invoke(
            nullptr, TEveryKind::StaticClassInfo(), std::vector<Variant>{Variant("x")});
      },
      "Method Greet needs an object"));
}

TEST(ClassInfo, ObjectResultsComeThroughTheObjectForm) {
  TEveryKind object;
  TEveryKind child;
  object.ObjectValue = &child;
  EXPECT_TRUE(TEveryKind::StaticClassInfo().FindMethod("Child")->ReturnsObject());
  EXPECT_EQ(InvokeObjectMethod(object, "Child", {}), &child);
  // Objects have no Variant form, so the two ways of calling exclude each other: InvokeMethod
  // refuses a method that returns an object, and InvokeObjectMethod refuses one that does not.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>([&] { InvokeMethod(object, "Child", {}); },
                                               "Method Child returns an object"));
  EXPECT_TRUE(
      ThrowsWithMessage<EConvertError>([&] { InvokeObjectMethod(object, "Greet", {Variant("x")}); },
                                       "Method Greet does not return an object"));

  // An object class that also implements an interface still returns an object.
  TCountedNode first;
  TCountedNode second;
  first.NextNode = &second;
  const TMethodInfo& next = *TCountedNode::StaticClassInfo().FindMethod("Next");
  // The pointer would also convert to IInterface*, so this holds only if the object type is given
  // precedence when the result type is deduced.
  EXPECT_TRUE(next.ReturnsObject());
  EXPECT_EQ(next.ResultType()->ClassType(), &TCountedNode::StaticClassInfo());
  EXPECT_EQ(InvokeObjectMethod(first, "Next", {}), &second);
}

TEST(ClassInfo, ParameterNamesMustMatchTheParameters) {
  // A registration mistake surfaces as an error when the descriptor is built.
  EXPECT_TRUE(ThrowsWithMessage<EConvertError>(
      [] {
        // Builds a descriptor directly, so the error is raised inside the lambda where it can be
        // caught. Sum takes two parameters but gets the single name "A", and the message states
        // both counts.
        TClassBuilder<TEveryKind>::Build("TBroken", "Unit",
                                         [](auto& c) { c.Method("Sum", &TEveryKind::Sum, {"A"}); });
      },
      "Method Sum declares 1 parameter name(s) for 2 parameter(s)"));
}

}  // namespace
}  // namespace tamsora
