// The declaration API for published members and the conversions between C++ values and
// Variants that property and method accessors use. Included by object.h; use it in the one
// .cpp that registers a class:
//
//   class TPerson : public TObject {
//     TAMSORA_CLASS(TPerson, TObject)
//     std::int32_t GetAge() const;
//     void SetAge(std::int32_t age);
//     std::int32_t GetId() const;
//     std::string Greet(const std::string& whom);
//     static std::string Kind(const TClassInfo& actual);
//    private:
//     std::string Name_;
//   };
//
//   TAMSORA_REGISTER_CLASS(TPerson, "Tamsora_Example_Person", [](auto& c) {
//     c.Property("Name", &TPerson::Name_)                     // field, read and write
//         .Property("Age", &TPerson::GetAge, &TPerson::SetAge)  // getter/field + setter/field
//         .ReadOnly("Id", &TPerson::GetId)                      // no writer
//         .Method("Greet", &TPerson::Greet, {"Whom"})           // parameter names in order
//         .ClassMethod("Kind", &TPerson::Kind);                 // static; may take the class
//   })
//
// The C++ type of a member picks its type descriptor (see type_info.h). Getters and setters are
// data members, member functions or callables taking the object (and the value). A class
// without a default constructor, or an abstract one, has no virtual constructor unless it names
// one with .Factory(...); a default-constructible class with a static member template
// CreateInstance<T>() (the reference-counted base objects) is created through it. Register inside
// the class's namespace.
// Builders run once, on first use of the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tamsora/object.h"

namespace tamsora {

namespace class_detail {

namespace d = type_info_detail;

// Message helpers (non-template, so that the header stays small); each throws EConvertError.
[[noreturn]] TAMSORA_API void ThrowConvert(std::string message);
[[noreturn]] TAMSORA_API void ThrowWrongClass(const TObject& object, const TClassInfo& expected);
// The ordinal of an enumeration value given as an element name (case ignored), an integer or,
// for Boolean, anything Variant::AsBoolean accepts; EConvertError when out of range or unnamed.
TAMSORA_API std::int64_t EnumOrdinalFromVariant(const TTypeInfo& info, const Variant& value);
TAMSORA_API Variant EnumToVariant(const TTypeInfo& info, std::int64_t ordinal);
// A set's bits from element names or an integer bit pattern.
TAMSORA_API std::uint32_t SetBitsFromVariant(const TTypeInfo& info, const Variant& value);
// An ordinal of up to 32 bits from value, checked against info's range.
TAMSORA_API std::int64_t OrdinalFromVariant(const TTypeInfo& info, const Variant& value);
// InterfacePtr<IInterface> of value (nil for Empty and Null).
TAMSORA_API InterfacePtr<IInterface> InterfaceFromVariant(const Variant& value);
[[noreturn]] TAMSORA_API void ThrowInterfaceNotSupported(const TTypeInfo& info);

template <class T>
inline constexpr bool kHasVariantForm =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, Currency> ||
    std::is_same_v<T, TDateTime> || std::is_same_v<T, TShortString> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string> ||
    std::is_same_v<T, Variant> || d::IsSet<T>::value || d::IsVector<T>::value ||
    d::IsInterfacePtr<T>::value;

// The Variant form of a value of type T.
template <class T>
Variant ToVariant(const T& value) {
  static_assert(kHasVariantForm<T>, "this type has no Variant form");
  if constexpr (std::is_same_v<T, char>) {
    return Variant(std::string(1, value));
  } else if constexpr (std::is_same_v<T, char16_t>) {
    return Variant(std::u16string(1, value));
    // Same body as the last branch, but it must come before the wide-integer branch below.
    // NOLINTNEXTLINE(bugprone-branch-clone)
  } else if constexpr (std::is_same_v<T, bool> || (std::is_integral_v<T> && sizeof(T) <= 4)) {
    return Variant(value);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>)
      return Variant(static_cast<std::int64_t>(value));
    else
      return Variant(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_enum_v<T>) {
    return EnumToVariant(TypeInfoOf<T>(), static_cast<std::int64_t>(value));
  } else if constexpr (std::is_same_v<T, long double>) {
    return Variant(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, TShortString>) {
    return Variant(value.Text());
  } else if constexpr (d::IsSet<T>::value) {
    return Variant(TypeInfoOf<T>().SetToString(value.Bits()));
  } else if constexpr (d::IsVector<T>::value) {
    using E = typename d::IsVector<T>::Element;
    if constexpr (std::is_same_v<E, std::uint8_t>) {
      return Variant::ByteArray(value);
    } else {
      std::vector<Variant> elements;
      elements.reserve(value.size());
      for (const E& element : value) elements.push_back(ToVariant<E>(element));
      return Variant::Array(std::move(elements));
    }
  } else if constexpr (d::IsInterfacePtr<T>::value) {
    return Variant(InterfacePtr<IInterface>(value));
  } else {
    return Variant(value);
  }
}

// value converted to T; nullopt only for a character from an empty text (nothing to write).
template <class T>
std::optional<T> FromVariant(const Variant& value) {
  static_assert(kHasVariantForm<T>, "this type has no Variant form");
  if constexpr (std::is_same_v<T, char>) {
    std::string text = value.AsString();
    if (text.empty()) return std::nullopt;
    return text.front();
  } else if constexpr (std::is_same_v<T, char16_t>) {
    std::u16string text = value.AsWideString();
    if (text.empty()) return std::nullopt;
    return text.front();
  } else if constexpr (std::is_same_v<T, bool>) {
    return EnumOrdinalFromVariant(TTypeInfo::Boolean(), value) != 0;
  } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
    return static_cast<T>(OrdinalFromVariant(TypeInfoOf<T>(), value));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(value.AsInt64());
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    return static_cast<T>(static_cast<U>(EnumOrdinalFromVariant(TypeInfoOf<T>(), value)));
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(value.AsDouble());
  } else if constexpr (std::is_same_v<T, double>) {
    return value.AsDouble();
  } else if constexpr (std::is_same_v<T, long double>) {
    return static_cast<long double>(value.AsDouble());
  } else if constexpr (std::is_same_v<T, Currency>) {
    return value.AsCurrency();
  } else if constexpr (std::is_same_v<T, TDateTime>) {
    return value.AsDateTime();
  } else if constexpr (std::is_same_v<T, TShortString>) {
    return TShortString(value.AsString());
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value.AsString();
  } else if constexpr (std::is_same_v<T, std::u16string>) {
    return value.AsWideString();
  } else if constexpr (std::is_same_v<T, Variant>) {
    return value;
  } else if constexpr (d::IsSet<T>::value) {
    return T::FromBits(SetBitsFromVariant(TypeInfoOf<T>(), value));
  } else if constexpr (d::IsVector<T>::value) {
    using E = typename d::IsVector<T>::Element;
    T result;
    if (value.IsEmpty() || value.IsNull()) return result;
    for (const Variant& element : value.AsArray()) {
      std::optional<E> converted = FromVariant<E>(element);
      result.push_back(converted ? std::move(*converted) : E{});
    }
    return result;
  } else {  // InterfacePtr<I>
    using I = typename d::IsInterfacePtr<T>::Interface;
    InterfacePtr<IInterface> source = InterfaceFromVariant(value);
    if (!source) return T{};
    T result = source.template Query<I>();
    if (!result) ThrowInterfaceNotSupported(TypeInfoOf<T>());
    return result;
  }
}

template <class T>
T& Self(TObject& object) {
  if (auto* self = dynamic_cast<T*>(&object)) return *self;
  ThrowWrongClass(object, T::StaticClassInfo());
}

template <class Setter, class T, class V>
void WriteVia(const Setter& setter, T& self, V&& value) {
  if constexpr (std::is_member_object_pointer_v<Setter>) {
    std::invoke(setter, self) = std::forward<V>(value);
  } else {
    std::invoke(setter, self, std::forward<V>(value));
  }
}

// A raw interface pointer parameter is carried as a reference for the call. A pointer to an
// object class is an object even when the class also implements interfaces.
template <class A>
struct IsInterfaceRaw : std::false_type {};
template <class I>
requires(std::is_base_of_v<IInterface, I> &&
         !std::is_base_of_v<TObject, I>) struct IsInterfaceRaw<I*> : std::true_type {
  using Interface = I;
};

template <class A>
struct ParamStorageOf {
  using Type = std::remove_cvref_t<A>;
};
template <class A>
requires IsInterfaceRaw<std::remove_cvref_t<A>>::value struct ParamStorageOf<A> {
  using Type = InterfacePtr<typename IsInterfaceRaw<std::remove_cvref_t<A>>::Interface>;
};
template <class A>
using ParamStorage = typename ParamStorageOf<A>::Type;

template <class A>
struct ArgHolder {
  using D = ParamStorage<A>;
  explicit ArgHolder(const Variant& value) : Value(FromVariant<D>(value).value_or(D{})) {}
  decltype(auto) Get() {
    if constexpr (IsInterfaceRaw<std::remove_cvref_t<A>>::value)
      return Value.Get();
    else
      return static_cast<A>(Value);
  }
  D Value;
};

template <class R>
TMethodResult MakeResult(R&& result) {
  using D = std::remove_cvref_t<R>;
  if constexpr (d::IsObjectPointer<D>::value) {
    return TMethodResult{Variant(), result};
  } else {
    return TMethodResult{ToVariant<D>(result), nullptr};
  }
}

template <class R>
const TTypeInfo* ResultTypeOf() {
  if constexpr (std::is_void_v<R>)
    return nullptr;
  else
    return &TypeInfoOf<ParamStorage<R>>();
}

template <class F>
struct MemberTraits;
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) const noexcept> : MemberTraits<R (C::*)(A...)> {};

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr bool kTakesClass = false;
};
template <class R, class... A>
struct FunctionTraits<R (*)(const TClassInfo&, A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr bool kTakesClass = true;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

// Calls call(args converted to the types in Args...) and wraps the result.
template <class R, class Args, class Call>
TMethodResult CallWith(std::span<const Variant> args, const Call& call) {
  return [&]<std::size_t... I>(std::index_sequence<I...>)->TMethodResult {
    std::tuple<ArgHolder<std::tuple_element_t<I, Args>>...> holders{
        ArgHolder<std::tuple_element_t<I, Args>>(args[I])...};
    if constexpr (std::is_void_v<R>) {
      call(std::get<I>(holders).Get()...);
      return TMethodResult{};
    } else {
      return MakeResult<R>(call(std::get<I>(holders).Get()...));
    }
  }
  (std::make_index_sequence<std::tuple_size_v<Args>>{});
}

template <class Args>
std::vector<TParamInfo> ParamsOf(std::string_view method,
                                 std::initializer_list<const char*> names) {
  std::vector<const TTypeInfo*> types = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<const TTypeInfo*>{
        &TypeInfoOf<ParamStorage<std::tuple_element_t<I, Args>>>()...};
  }
  (std::make_index_sequence<std::tuple_size_v<Args>>{});
  if (names.size() != types.size()) {
    ThrowConvert("Method " + std::string(method) + " declares " + std::to_string(names.size()) +
                 " parameter name(s) for " + std::to_string(types.size()) + " parameter(s)");
  }
  std::vector<TParamInfo> params;
  params.reserve(types.size());
  auto name = names.begin();
  for (const TTypeInfo* type : types) params.push_back(TParamInfo{*name++, type});
  return params;
}

// A class derived from T, default-constructible exactly when T is not abstract and has a default
// constructor that a descendant may call (public or protected).
template <class T>
struct DescendantProbe : T {};
template <class T>
inline constexpr bool kDefaultConstructibleByDescendant =
    std::conjunction_v<std::negation<std::is_final<T>>,
                       std::is_default_constructible<DescendantProbe<T>>>;

// CreateInstance<T>() is a template that every class below a reference-counted base inherits,
// whether or not T can be constructed without arguments; it is used only when T can be.
// Abstract classes and classes without a default constructor get no factory.
template <class T>
TObjectFactory DefaultFactory() {
  if constexpr (kDefaultConstructibleByDescendant<T> &&
                requires { T::template CreateInstance<T>(); }) {
    return []() -> TObject* { return T::template CreateInstance<T>(); };
  } else if constexpr (std::is_default_constructible_v<T>) {
    return []() -> TObject* { return new T(); };
  } else {
    return nullptr;
  }
}

// The class name without namespace qualification.
TAMSORA_API std::string UnqualifiedName(std::string_view name);

}  // namespace class_detail

// Collects the published members of class T; see the example at the top of this file.
template <class T>
class TClassBuilder {
 public:
  // A field read and written directly.
  template <class Field>
  requires std::is_member_object_pointer_v<Field> TClassBuilder& Property(std::string_view name,
                                                                          Field field) {
    return Property(name, field, field);
  }
  // getter: a field, member function or callable on T; setter: a field, member function or
  // callable taking the value.
  template <class Getter, class Setter>
  TClassBuilder& Property(std::string_view name, Getter getter, Setter setter) {
    return Add<Getter, Setter>(name, std::move(getter), std::move(setter), true);
  }
  template <class Getter>
  TClassBuilder& ReadOnly(std::string_view name, Getter getter) {
    return Add<Getter, std::nullptr_t>(name, std::move(getter), nullptr, false);
  }

  // A per-object method (member function of T or a base); names are the parameter names.
  template <class F>
  requires std::is_member_function_pointer_v<F> TClassBuilder& Method(
      std::string_view name, F method, std::initializer_list<const char*> paramNames = {}) {
    using Traits = class_detail::MemberTraits<F>;
    using R = typename Traits::Result;
    using Args = typename Traits::Args;
    Methods_.emplace_back(
        std::string(name), class_detail::ParamsOf<Args>(name, paramNames),
        class_detail::ResultTypeOf<R>(), false,
        [method](TObject* self, const TClassInfo&, std::span<const Variant> args) {
          T& object = class_detail::Self<T>(*self);
          return class_detail::CallWith<R, Args>(args, [&](auto&&... a) -> R {
            return std::invoke(method, object, std::forward<decltype(a)>(a)...);
          });
        });
    return *this;
  }
  // A class-level method: a function pointer (or a captureless lambda), optionally taking the
  // actual class first.
  template <class F>
  requires(!std::is_pointer_v<F> && requires(F f) { +f; }) TClassBuilder& ClassMethod(
      std::string_view name, F function, std::initializer_list<const char*> paramNames = {}) {
    return ClassMethod(name, +function, paramNames);
  }
  template <class F>
  requires std::is_pointer_v<F> TClassBuilder& ClassMethod(
      std::string_view name, F function, std::initializer_list<const char*> paramNames = {}) {
    using Traits = class_detail::FunctionTraits<F>;
    using R = typename Traits::Result;
    using Args = typename Traits::Args;
    Methods_.emplace_back(
        std::string(name), class_detail::ParamsOf<Args>(name, paramNames),
        class_detail::ResultTypeOf<R>(), true,
        [function](TObject*, const TClassInfo& actual, std::span<const Variant> args) {
          return class_detail::CallWith<R, Args>(args, [&](auto&&... a) -> R {
            if constexpr (Traits::kTakesClass) {
              return function(actual, std::forward<decltype(a)>(a)...);
            } else {
              return function(std::forward<decltype(a)>(a)...);
            }
          });
        });
    return *this;
  }
  // The virtual constructor (nil: none).
  TClassBuilder& Factory(TObjectFactory factory) {
    Factory_ = factory;
    return *this;
  }

  template <class Describe>
  static TClassInfo Build(std::string_view name, std::string_view unitName, Describe&& describe) {
    static_assert(
        std::is_base_of_v<typename T::inherited, T> && !std::is_same_v<typename T::inherited, T>,
        "TAMSORA_CLASS names a parent that is no base");
    TClassBuilder builder;
    std::forward<Describe>(describe)(builder);
    return TClassInfo(class_detail::UnqualifiedName(name), &T::inherited::StaticClassInfo(),
                      std::string(unitName), builder.Factory_, std::move(builder.Properties_),
                      std::move(builder.Methods_));
  }
  static TClassInfo Build(std::string_view name, std::string_view unitName) {
    return Build(name, unitName, [](TClassBuilder&) {});
  }

 private:
  TClassBuilder() = default;

  template <class Getter, class Setter>
  TClassBuilder& Add(std::string_view name, Getter getter, Setter setter, bool writable) {
    namespace d = type_info_detail;
    using V = std::remove_cvref_t<std::invoke_result_t<const Getter&, T&>>;
    const TTypeInfo& type = TypeInfoOf<V>();
    if constexpr (d::IsObjectPointer<V>::value) {
      TPropInfo::ObjectReader reader = [getter](TObject& object) -> TObject* {
        return std::invoke(getter, class_detail::Self<T>(object));
      };
      TPropInfo::ObjectWriter writer;
      if constexpr (!std::is_null_pointer_v<Setter>) {
        writer = [setter](TObject& object, TObject* value) {
          V typed = nullptr;
          if (value != nullptr) {
            typed = dynamic_cast<V>(value);
            if (typed == nullptr) {
              class_detail::ThrowWrongClass(*value,
                                            d::IsObjectPointer<V>::Class::StaticClassInfo());
            }
          }
          class_detail::WriteVia(setter, class_detail::Self<T>(object), typed);
        };
      }
      Properties_.emplace_back(std::string(name), type, std::move(reader), std::move(writer));
    } else if constexpr (class_detail::kHasVariantForm<V>) {
      TPropInfo::VariantReader reader = [getter](TObject& object) {
        return class_detail::ToVariant<V>(std::invoke(getter, class_detail::Self<T>(object)));
      };
      TPropInfo::VariantWriter writer;
      if constexpr (!std::is_null_pointer_v<Setter>) {
        writer = [setter](TObject& object, const Variant& value) {
          T& self = class_detail::Self<T>(object);
          std::optional<V> converted = class_detail::FromVariant<V>(value);
          if (converted) class_detail::WriteVia(setter, self, std::move(*converted));
        };
      }
      Properties_.emplace_back(std::string(name), type, std::move(reader), std::move(writer));
    } else {
      Properties_.emplace_back(std::string(name), type, writable);
    }
    return *this;
  }

  TObjectFactory Factory_ = class_detail::DefaultFactory<T>();
  std::vector<TPropInfo> Properties_;
  std::vector<TMethodInfo> Methods_;
};

// Defines Class::StaticClassInfo(): the descriptor of Class in unit UnitName, its members
// described by the optional builder callable ([](auto& c) { c.Property(...); }).
#define TAMSORA_REGISTER_CLASS(Class, UnitName, ...)                                         \
  const ::tamsora::TClassInfo& Class::StaticClassInfo() {                                    \
    static const ::tamsora::TClassInfo info =                                                \
        ::tamsora::TClassBuilder<Class>::Build(#Class, UnitName __VA_OPT__(, ) __VA_ARGS__); \
    return info;                                                                             \
  }

}  // namespace tamsora
