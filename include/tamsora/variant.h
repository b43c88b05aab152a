// Variant (also serving as OleVariant): a tagged value of the platform's variant types.
// Numbers, Booleans, Currency and TDateTime are held inline without allocation; strings, byte
// arrays and variant arrays own heap storage; an interface value holds one reference.
// Conversions follow the platform's rules; one that cannot be made throws
// EVariantTypeCastError naming both types. A Variant is a value: copies are independent;
// one instance is not synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tamsora/export.h"
#include "tamsora/interface.h"
#include "tamsora/types.h"

namespace tamsora {

// Type codes, as the platform numbers them.
enum class TVarType : std::uint16_t {
  Empty = 0x0000,
  Null = 0x0001,
  Smallint = 0x0002,  // 16-bit signed
  Integer = 0x0003,   // 32-bit signed
  Single = 0x0004,
  Double = 0x0005,
  Currency = 0x0006,
  Date = 0x0007,    // TDateTime
  OleStr = 0x0008,  // wide string
  Boolean = 0x000B,
  Unknown = 0x000D,   // interface
  ShortInt = 0x0010,  // 8-bit signed
  Byte = 0x0011,
  Word = 0x0012,
  LongWord = 0x0013,
  Int64 = 0x0014,
  UInt64 = 0x0015,
  String = 0x0100,  // 8-bit string
  Array = 0x2000,   // array flag: Array | Variant (variant array), Array | Byte (byte array)
  VariantArray = 0x200C,
  ByteArray = 0x2011,
};

class TAMSORA_API Variant {
 public:
  Variant() noexcept;  // Empty
  static Variant Null() noexcept;

  Variant(bool value) noexcept;           // NOLINT(google-explicit-constructor)
  Variant(std::int8_t value) noexcept;    // NOLINT
  Variant(std::uint8_t value) noexcept;   // NOLINT
  Variant(std::int16_t value) noexcept;   // NOLINT
  Variant(std::uint16_t value) noexcept;  // NOLINT
  Variant(std::int32_t value) noexcept;   // NOLINT
  Variant(std::uint32_t value) noexcept;  // NOLINT
  Variant(std::int64_t value) noexcept;   // NOLINT
  Variant(std::uint64_t value) noexcept;  // NOLINT
  Variant(float value) noexcept;          // NOLINT
  Variant(double value) noexcept;         // NOLINT
  Variant(Currency value) noexcept;       // NOLINT
  Variant(TDateTime value) noexcept;      // NOLINT
  Variant(std::string value);             // NOLINT
  Variant(std::string_view value);        // NOLINT
  Variant(const char* value);             // NOLINT
  Variant(std::u16string value);          // NOLINT
  Variant(const char16_t* value);         // NOLINT (nil gives an empty wide string)
  // Any other pointer would silently become a Boolean: refused.
  template <class T>
  requires(!std::is_same_v<std::remove_cv_t<T>, char> &&
           !std::is_same_v<std::remove_cv_t<T>, char16_t>) Variant(T*)
  = delete;
  Variant(InterfacePtr<IInterface> value) noexcept;  // NOLINT
  static Variant ByteArray(std::vector<std::uint8_t> bytes);
  static Variant Array(std::vector<Variant> elements);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  [[nodiscard]] TVarType VarType() const noexcept { return Type_; }
  [[nodiscard]] bool IsEmpty() const noexcept { return Type_ == TVarType::Empty; }
  [[nodiscard]] bool IsNull() const noexcept { return Type_ == TVarType::Null; }
  [[nodiscard]] bool IsArray() const noexcept {
    return (static_cast<std::uint16_t>(Type_) & static_cast<std::uint16_t>(TVarType::Array)) != 0;
  }

  // Conversions. Rules, by source type:
  // - Empty: 0, 0.0, False, "" (and a nil interface, an empty date 0).
  // - Null: converts to nothing; every conversion, AsString included, throws
  //   EVariantTypeCastError "Could not convert variant of type (Null) into type (<target>)".
  // - Boolean: True is -1 as a number, "True" / "False" as text.
  // - Integers, Single, Double, Currency, Date: to each other by value; a float to an integer
  //   rounds half to even; to Boolean: non-zero is True; to text: decimal, the general float
  //   text (Single with 7 significant digits), the Currency text, DateTimeToStr (which throws
  //   EConvertError for a date outside the years 1 to 9999).
  // - String (and OleStr, converted to the 8-bit code page first): to an integer by TryStrToInt64,
  //   else by TryStrToFloat rounded half to even; to a float by TryStrToFloat, else as an integer
  //   text; to Currency through the float value; to a date by TryStrToDateTime, else as a float;
  //   to Boolean by TryStrToBool. A text that does not parse throws EVariantTypeCastError.
  // - Unknown (interface) and arrays convert to no scalar (EVariantTypeCastError); a scalar
  //   converts to no array or interface, except that Empty gives a nil interface.
  // A value outside the target's range throws EVariantError "Overflow while converting variant
  // of type (<source>) into type (<target>)". Type names are those of TypeName.
  [[nodiscard]] bool AsBoolean() const;
  [[nodiscard]] std::int32_t AsInteger() const;
  [[nodiscard]] std::int64_t AsInt64() const;
  [[nodiscard]] double AsDouble() const;
  [[nodiscard]] Currency AsCurrency() const;
  [[nodiscard]] TDateTime AsDateTime() const;
  [[nodiscard]] std::string AsString() const;
  [[nodiscard]] std::u16string AsWideString() const;
  [[nodiscard]] InterfacePtr<IInterface> AsInterface() const;
  // The elements of a variant array, or the bytes of a byte array as Byte variants.
  [[nodiscard]] std::vector<Variant> AsArray() const;
  // The bytes of a byte array (a view, valid until this Variant changes); throws for any other
  // type.
  [[nodiscard]] const std::vector<std::uint8_t>& AsBytes() const;

  // A copy converted to type (the platform's VarAsType), by the rules above, with the range of
  // the target's size checked. Empty and Null as targets give Empty and Null from any source; a
  // byte array and a variant array convert into each other element by element.
  [[nodiscard]] Variant AsType(TVarType type) const;

  // Equality of type and value (strings byte for byte, arrays element by element).
  friend TAMSORA_API bool operator==(const Variant& a, const Variant& b);

  // The platform's name of a type code: "Empty", "Null", "Integer", "String", "Array Byte", ...;
  // "$" and four hex digits for a code that is none of TVarType's.
  static std::string TypeName(TVarType type);

 private:
  void Destroy() noexcept;
  void CopyFrom(const Variant& other);
  [[noreturn]] void CastError(TVarType target) const;
  [[noreturn]] void OverflowError(TVarType target) const;
  // The conversions, with the target type that errors name.
  [[nodiscard]] std::int64_t ToInt64(TVarType target) const;
  [[nodiscard]] std::int64_t ToRangedInt(TVarType target, std::int64_t minimum,
                                         std::int64_t maximum) const;
  [[nodiscard]] double ToDouble(TVarType target) const;
  [[nodiscard]] std::string ToString(TVarType target) const;
  std::string_view TextOf(std::string& converted) const;  // String or OleStr as 8-bit text

  TVarType Type_ = TVarType::Empty;
  union Storage {
    bool Boolean;
    std::int64_t Int;  // every integer type and Currency (scaled)
    std::uint64_t UInt;
    double Double;  // Double and Date
    float Single;
    std::string* String;
    std::u16string* Wide;
    IInterface* Interface;
    std::vector<std::uint8_t>* Bytes;
    std::vector<Variant>* Elements;
  } Value_{};
};

}  // namespace tamsora
