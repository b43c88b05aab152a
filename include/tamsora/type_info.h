// Type descriptors of published members: what kind of value a property, parameter or result
// holds, with the details the kind needs (ordinal size and sign, enumeration element names, set
// element type, floating type, array element type, class, interface identifier).
//
// TypeInfoOf<T>() picks the descriptor from the C++ type: bool, the integer sizes, char
// (8-bit character), char16_t (wide character), enumerations declared with TAMSORA_ENUM,
// TSet<E>, float/double/long double/Currency/TDateTime, TShortString, std::string,
// std::u16string, Variant, 64-bit integers, std::vector<E> (dynamic array), pointers to TObject
// descendants (class), InterfacePtr<I> (interface), std::function (method), std::array (static
// array) and any other struct (record). Descriptors are immutable after construction and live
// in function-local statics, so they may be used from static initialisers and from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tamsora/export.h"
#include "tamsora/guid.h"
#include "tamsora/interface.h"
#include "tamsora/types.h"

namespace tamsora {

class TObject;
class Variant;
struct TClassInfo;

enum class TTypeKind : std::uint8_t {
  Integer,      // ordinal integer of up to 32 bits
  Char,         // 8-bit character
  Enumeration,  // named ordinals (Boolean among them)
  Float,        // Single, Double, Extended, Currency, TDateTime
  ShortString,  // TShortString
  Set,          // set of an enumeration, as a bit pattern
  Class,        // pointer to a TObject descendant
  Method,       // method reference (std::function)
  WChar,        // 16-bit character
  LString,      // 8-bit string (std::string)
  WString,      // wide string (std::u16string)
  Variant,
  Array,      // static array (std::array)
  Record,     // a struct
  Interface,  // InterfacePtr<I>
  Int64,      // signed or unsigned 64-bit integer
  DynArray,   // std::vector<E>
};

// Size and sign of an ordinal (Integer, Char, WChar, Enumeration, Set).
enum class TOrdType : std::uint8_t { SByte, UByte, SWord, UWord, SLong, ULong };

enum class TFloatType : std::uint8_t { Single, Double, Extended, Currency, DateTime };

// A set of up to 32 elements of the enumeration E, held as a bit pattern (bit n = ordinal n).
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> elements) {  // NOLINT(google-explicit-constructor)
    for (E element : elements) Include(element);
  }
  static constexpr TSet FromBits(std::uint32_t bits) {
    TSet result;
    result.Bits_ = bits;
    return result;
  }
  [[nodiscard]] constexpr std::uint32_t Bits() const { return Bits_; }
  constexpr bool Contains(E element) const { return (Bits_ & Bit(element)) != 0; }
  constexpr void Include(E element) { Bits_ |= Bit(element); }
  constexpr void Exclude(E element) { Bits_ &= ~Bit(element); }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  static constexpr std::uint32_t Bit(E element) {
    return std::uint32_t{1} << static_cast<unsigned>(element);
  }
  std::uint32_t Bits_ = 0;
};

class TAMSORA_API TTypeInfo {
 public:
  // The built-in descriptors (one instance each).
  static const TTypeInfo& Boolean();
  static const TTypeInfo& Char();
  static const TTypeInfo& WChar();
  static const TTypeInfo& Ordinal(
      TOrdType ordType);  // ShortInt, Byte, SmallInt, Word, Integer, Cardinal
  static const TTypeInfo& Int64();
  static const TTypeInfo& UInt64();
  static const TTypeInfo& Float(TFloatType floatType);
  static const TTypeInfo& ShortString();
  static const TTypeInfo& LString();
  static const TTypeInfo& WString();
  static const TTypeInfo& VariantType();

  // Builders for the derived descriptors; keep the result in a function-local static.
  // Enumeration: names in ordinal order (at most 256). Throws std::invalid_argument on misuse.
  static TTypeInfo Enumeration(std::string_view name, TOrdType ordType,
                               std::initializer_list<const char*> names);
  // Set of an enumeration of at most 32 elements.
  static TTypeInfo SetOf(const TTypeInfo& elementType);
  static TTypeInfo DynArrayOf(const TTypeInfo& elementType);
  static TTypeInfo StaticArrayOf(const TTypeInfo& elementType, std::size_t count);
  // Class kind; the descriptor is fetched on first use, so two classes may refer to each other.
  static TTypeInfo ClassOf(const TClassInfo& (*classInfo)());
  static TTypeInfo InterfaceOf(const TGUID& iid);
  static TTypeInfo Method();
  static TTypeInfo Record(std::string_view name);

  [[nodiscard]] TTypeKind Kind() const { return Kind_; }
  // The type's name ("Integer", "TFieldType", "set of TFieldType", the class name, ...).
  [[nodiscard]] std::string Name() const;
  [[nodiscard]] TOrdType OrdType() const { return OrdType_; }
  [[nodiscard]] TFloatType FloatType() const { return FloatType_; }
  // Range of an ordinal or 64-bit kind (for Int64 of UInt64, MaxValue is INT64_MAX).
  [[nodiscard]] std::int64_t MinValue() const { return MinValue_; }
  [[nodiscard]] std::int64_t MaxValue() const { return MaxValue_; }
  [[nodiscard]] bool IsUnsigned64() const { return Kind_ == TTypeKind::Int64 && Unsigned64_; }
  [[nodiscard]] bool IsBoolean() const;
  // Set: the enumeration; DynArray and Array: the element type; nil otherwise.
  [[nodiscard]] const TTypeInfo* ElementType() const { return ElementType_; }
  // Array: the number of elements.
  [[nodiscard]] std::size_t ElementCount() const { return ElementCount_; }
  // Class: the class descriptor; nil for other kinds.
  [[nodiscard]] const TClassInfo* ClassType() const;
  // Interface: the interface identifier.
  [[nodiscard]] const TGUID& Guid() const { return Guid_; }

  // Enumeration: the element names in ordinal order.
  [[nodiscard]] const std::vector<std::string>& EnumNames() const { return Names_; }
  // Enumeration: the ordinal of the element named name (ASCII case ignored), -1 when none.
  [[nodiscard]] std::int32_t GetEnumValue(std::string_view name) const;
  // Enumeration: the name of ordinal; empty when out of range.
  [[nodiscard]] std::string GetEnumName(std::int64_t ordinal) const;
  // Set (or its enumeration): the bit pattern of a list of element names separated by commas,
  // optionally in square brackets, blanks around names ignored ("[a, b]", "a,b", "" or "[]").
  // Throws EConvertError "Invalid property element: <name>" for a name that is no element.
  [[nodiscard]] std::uint32_t StringToSet(std::string_view text) const;
  // Set (or its enumeration): the element names of bits, comma-separated, in ordinal order, with
  // brackets if asked.
  [[nodiscard]] std::string SetToString(std::uint32_t bits, bool brackets = false) const;

 private:
  explicit TTypeInfo(TTypeKind kind, std::string name = {}) : Kind_(kind), Name_(std::move(name)) {}

  TTypeKind Kind_;
  TOrdType OrdType_ = TOrdType::SLong;
  TFloatType FloatType_ = TFloatType::Double;
  bool Unsigned64_ = false;
  std::int64_t MinValue_ = 0;
  std::int64_t MaxValue_ = 0;
  std::string Name_;
  std::vector<std::string> Names_;
  const TTypeInfo* ElementType_ = nullptr;
  std::size_t ElementCount_ = 0;
  const TClassInfo& (*ClassInfo_)() = nullptr;
  TGUID Guid_{};
};

// Declares the descriptor of the enumeration Enum with its element names in ordinal order.
// Use at namespace scope in the namespace of Enum (the descriptor is found by argument-
// dependent lookup), e.g. TAMSORA_ENUM(TCompareType, "ctEqual", "ctNotEqual").
#define TAMSORA_ENUM(Enum, ...)                                                        \
  inline const ::tamsora::TTypeInfo& TamsoraTypeInfoOf(Enum*) {                        \
    static const ::tamsora::TTypeInfo info = ::tamsora::TTypeInfo::Enumeration(        \
        #Enum, ::tamsora::type_info_detail::OrdTypeOf<std::underlying_type_t<Enum>>(), \
        {__VA_ARGS__});                                                                \
    return info;                                                                       \
  }

namespace type_info_detail {

template <class T>
constexpr TOrdType OrdTypeOf() {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "ordinals have at most 32 bits");
  if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? TOrdType::SByte : TOrdType::UByte;
  if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? TOrdType::SWord : TOrdType::UWord;
  if constexpr (sizeof(T) == 4) return std::is_signed_v<T> ? TOrdType::SLong : TOrdType::ULong;
}

template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsStdArray : std::false_type {};
template <class E, std::size_t N>
struct IsStdArray<std::array<E, N>> : std::true_type {
  using Element = E;
  static constexpr std::size_t Count = N;
};
template <class T>
struct IsInterfacePtr : std::false_type {};
template <class I>
struct IsInterfacePtr<InterfacePtr<I>> : std::true_type {
  using Interface = I;
};
template <class T>
struct IsFunction : std::false_type {};
template <class F>
struct IsFunction<std::function<F>> : std::true_type {};

template <class T>
struct IsObjectPointer : std::false_type {};
template <class C>
requires std::is_class_v<C>
struct IsObjectPointer<C*> : std::bool_constant<std::is_base_of_v<TObject, C>> {
  using Class = C;
};

template <class T>
inline constexpr bool kAlwaysFalse = false;

}  // namespace type_info_detail

// The descriptor of the C++ type T (cv-qualifiers and references ignored).
template <class T>
const TTypeInfo& TypeInfoOf() {
  namespace d = type_info_detail;
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return TTypeInfo::Boolean();
  } else if constexpr (std::is_same_v<U, char>) {
    return TTypeInfo::Char();
  } else if constexpr (std::is_same_v<U, char16_t>) {
    return TTypeInfo::WChar();
    // sizeof(U) is asked of integral types only; the check also sees pointer instantiations.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
  } else if constexpr (std::is_integral_v<U> && sizeof(U) <= 4) {
    return TTypeInfo::Ordinal(d::OrdTypeOf<U>());
    // NOLINTNEXTLINE(bugprone-sizeof-expression): as above
  } else if constexpr (std::is_integral_v<U> && sizeof(U) == 8) {
    return std::is_signed_v<U> ? TTypeInfo::Int64() : TTypeInfo::UInt64();
  } else if constexpr (std::is_enum_v<U>) {
    return TamsoraTypeInfoOf(static_cast<U*>(nullptr));  // declared by TAMSORA_ENUM
  } else if constexpr (std::is_same_v<U, float>) {
    return TTypeInfo::Float(TFloatType::Single);
  } else if constexpr (std::is_same_v<U, double>) {
    return TTypeInfo::Float(TFloatType::Double);
  } else if constexpr (std::is_same_v<U, long double>) {
    return TTypeInfo::Float(TFloatType::Extended);
  } else if constexpr (std::is_same_v<U, Currency>) {
    return TTypeInfo::Float(TFloatType::Currency);
  } else if constexpr (std::is_same_v<U, TDateTime>) {
    return TTypeInfo::Float(TFloatType::DateTime);
  } else if constexpr (std::is_same_v<U, TShortString>) {
    return TTypeInfo::ShortString();
  } else if constexpr (std::is_same_v<U, std::string>) {
    return TTypeInfo::LString();
  } else if constexpr (std::is_same_v<U, std::u16string>) {
    return TTypeInfo::WString();
  } else if constexpr (std::is_same_v<U, Variant>) {
    return TTypeInfo::VariantType();
  } else if constexpr (d::IsSet<U>::value) {
    static const TTypeInfo info = TTypeInfo::SetOf(TypeInfoOf<typename d::IsSet<U>::Element>());
    return info;
  } else if constexpr (d::IsVector<U>::value) {
    static const TTypeInfo info =
        TTypeInfo::DynArrayOf(TypeInfoOf<typename d::IsVector<U>::Element>());
    return info;
  } else if constexpr (d::IsStdArray<U>::value) {
    static const TTypeInfo info = TTypeInfo::StaticArrayOf(
        TypeInfoOf<typename d::IsStdArray<U>::Element>(), d::IsStdArray<U>::Count);
    return info;
  } else if constexpr (d::IsObjectPointer<U>::value) {
    static const TTypeInfo info =
        TTypeInfo::ClassOf(&d::IsObjectPointer<U>::Class::StaticClassInfo);
    return info;
  } else if constexpr (d::IsInterfacePtr<U>::value) {
    static const TTypeInfo info = TTypeInfo::InterfaceOf(d::IsInterfacePtr<U>::Interface::IID);
    return info;
  } else if constexpr (d::IsFunction<U>::value) {
    static const TTypeInfo info = TTypeInfo::Method();
    return info;
  } else if constexpr (std::is_class_v<U>) {
    static const TTypeInfo info = TTypeInfo::Record("record");
    return info;
  } else {
    static_assert(d::kAlwaysFalse<U>, "no type descriptor for this type");
  }
}

}  // namespace tamsora
