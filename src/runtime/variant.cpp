#include "tamsora/variant.h"

#include <cmath>
#include <limits>
#include <utility>

#include "runtime/code_page.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora {

namespace {

using runtime::RoundHalfEven;

// True for the types whose number sits in Value_.Int, which includes the unsigned Byte, Word and
// LongWord because their full range fits a signed 64-bit integer. UInt64 is left out since it uses
// Value_.UInt, and Currency since its Value_.Int is scaled by 10000.
bool HoldsSignedInt(TVarType type) noexcept {
  switch (type) {
    case TVarType::Smallint:
    case TVarType::Integer:
    case TVarType::ShortInt:
    case TVarType::Byte:
    case TVarType::Word:
    case TVarType::LongWord:
    case TVarType::Int64:
      return true;
    default:
      return false;
  }
}

// The first double above the int64 range. The largest int64 has no exact double, so the range
// check uses this power of two as an exclusive bound.
constexpr double kTwoTo63 = 9223372036854775808.0;

// A float rounded half to even into an int64; false when it does not fit (or is NaN).
bool RoundToInt64(double value, std::int64_t& result) noexcept {
  const double rounded = RoundHalfEven(value);
  // Written as a negated range test so that NaN, for which both comparisons are false, is rejected
  // too. The lower bound is inclusive because -2^63 is a valid int64. Casting a value outside this
  // range would be undefined behaviour, and result stays untouched on failure.
  if (!(rounded >= -kTwoTo63 && rounded < kTwoTo63)) return false;
  result = static_cast<std::int64_t>(rounded);
  return true;
}

// scaled / 10000 rounded half to even.
std::int64_t CurrencyToInt64(std::int64_t scaled) noexcept {
  std::int64_t quotient = scaled / 10000;
  const std::int64_t remainder = scaled % 10000;
  const std::int64_t twice = remainder < 0 ? -2 * remainder : 2 * remainder;
  // Doubling the remainder compares it with one half without fractions. 25000 gives quotient 2 and
  // an exact tie, and 2 is even, so it stays 2; 35000 gives 3 and a tie, so it becomes 4. The
  // direction comes from the remainder because a quotient of 0 has lost the sign: -5001 must
  // become -1.
  if (twice > 10000 || (twice == 10000 && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
  return quotient;
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------

Variant::Variant() noexcept = default;

// Null is a state of its own beside Empty: it compares equal to another Null but not to Empty, and
// converting it to a number, text or boolean throws.
Variant Variant::Null() noexcept {
  Variant value;
  value.Type_ = TVarType::Null;
  return value;
}

// The integer constructors up to 64 signed bits widen into Value_.Int, so that the conversions can
// read them through one member; the tag alone remembers the original width.
Variant::Variant(bool value) noexcept : Type_(TVarType::Boolean) { Value_.Boolean = value; }
Variant::Variant(std::int8_t value) noexcept : Type_(TVarType::ShortInt) { Value_.Int = value; }
Variant::Variant(std::uint8_t value) noexcept : Type_(TVarType::Byte) { Value_.Int = value; }
Variant::Variant(std::int16_t value) noexcept : Type_(TVarType::Smallint) { Value_.Int = value; }
Variant::Variant(std::uint16_t value) noexcept : Type_(TVarType::Word) { Value_.Int = value; }
Variant::Variant(std::int32_t value) noexcept : Type_(TVarType::Integer) { Value_.Int = value; }
Variant::Variant(std::uint32_t value) noexcept : Type_(TVarType::LongWord) { Value_.Int = value; }
Variant::Variant(std::int64_t value) noexcept : Type_(TVarType::Int64) { Value_.Int = value; }
Variant::Variant(std::uint64_t value) noexcept : Type_(TVarType::UInt64) { Value_.UInt = value; }
Variant::Variant(float value) noexcept : Type_(TVarType::Single) { Value_.Single = value; }
Variant::Variant(double value) noexcept : Type_(TVarType::Double) { Value_.Double = value; }
// Stores the amount times 10000, so 12.34 is held as 123400. Code that reads Value_.Int must check
// for this tag before treating it as a plain integer.
Variant::Variant(Currency value) noexcept : Type_(TVarType::Currency) { Value_.Int = value.Scaled; }
Variant::Variant(TDateTime value) noexcept : Type_(TVarType::Date) { Value_.Double = value.Days; }

Variant::Variant(std::string value) : Type_(TVarType::String) {
  Value_.String = new std::string(std::move(value));
}
Variant::Variant(std::string_view value) : Variant(std::string(value)) {}
// A null pointer becomes an empty String, not an Empty variant; the char16_t constructor follows
// the same rule with OleStr.
Variant::Variant(const char* value)
    : Variant(value != nullptr ? std::string(value) : std::string()) {}
Variant::Variant(std::u16string value) : Type_(TVarType::OleStr) {
  Value_.Wide = new std::u16string(std::move(value));
}
Variant::Variant(const char16_t* value)
    : Variant(value != nullptr ? std::u16string(value) : std::u16string()) {}
Variant::Variant(InterfacePtr<IInterface> value) noexcept : Type_(TVarType::Unknown) {
  // The pointer is taken over together with its reference, so there is no AddRef here; Destroy
  // gives that reference back.
  Value_.Interface = value.Detach();
}

Variant Variant::ByteArray(std::vector<std::uint8_t> bytes) {
  Variant value;
  // The tag is set after the allocation. If new throws, the local variant is still Empty and its
  // destructor has nothing to delete. Array keeps the same order.
  value.Value_.Bytes = new std::vector<std::uint8_t>(std::move(bytes));
  value.Type_ = TVarType::ByteArray;
  return value;
}

Variant Variant::Array(std::vector<Variant> elements) {
  Variant value;
  value.Value_.Elements = new std::vector<Variant>(std::move(elements));
  value.Type_ = TVarType::VariantArray;
  return value;
}

Variant::Variant(const Variant& other) { CopyFrom(other); }

// Copies the raw storage and then empties the source, since two variants with the same heap
// pointer would both delete it.
Variant::Variant(Variant&& other) noexcept : Type_(other.Type_), Value_(other.Value_) {
  other.Type_ = TVarType::Empty;
  other.Value_ = {};
}

Variant& Variant::operator=(const Variant& other) {
  // The full copy is made before the old content is destroyed. A failed allocation therefore
  // leaves *this unchanged, and a variant array can be assigned one of its own elements.
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test a self-move would destroy the value and then take over the emptied remains.
  if (this != &other) {
    Destroy();
    Type_ = std::exchange(other.Type_, TVarType::Empty);
    Value_ = std::exchange(other.Value_, {});
  }
  return *this;
}

Variant::~Variant() { Destroy(); }

// Frees what the tag says is owned and resets to Empty, so a second call does nothing. A new type
// that owns memory needs a case here, in CopyFrom and in operator==; the default branch would leak
// it here and share its pointer there.
void Variant::Destroy() noexcept {
  switch (Type_) {
    case TVarType::String:
      delete Value_.String;
      break;
    case TVarType::OleStr:
      delete Value_.Wide;
      break;
    case TVarType::Unknown:
      if (Value_.Interface != nullptr) Value_.Interface->Release();
      break;
    case TVarType::ByteArray:
      delete Value_.Bytes;
      break;
    case TVarType::VariantArray:
      delete Value_.Elements;
      break;
    default:
      break;
  }
  Type_ = TVarType::Empty;
  Value_ = {};
}

// Precondition: *this is Empty (a fresh or destroyed value).
void Variant::CopyFrom(const Variant& other) {
  switch (other.Type_) {
    case TVarType::String:
      Value_.String = new std::string(*other.Value_.String);
      break;
    case TVarType::OleStr:
      Value_.Wide = new std::u16string(*other.Value_.Wide);
      break;
    case TVarType::Unknown:
      Value_.Interface = other.Value_.Interface;
      // Both variants now refer to the same object, and each of them calls Release in Destroy, so
      // the copy needs a reference of its own.
      if (Value_.Interface != nullptr) Value_.Interface->AddRef();
      break;
    case TVarType::ByteArray:
      Value_.Bytes = new std::vector<std::uint8_t>(*other.Value_.Bytes);
      break;
    case TVarType::VariantArray:
      Value_.Elements = new std::vector<Variant>(*other.Value_.Elements);
      break;
    default:
      Value_ = other.Value_;
      break;
  }
  // Set last, so that *this stays Empty if one of the allocations above throws.
  Type_ = other.Type_;
}

// --- Errors ------------------------------------------------------------------------------------

void Variant::CastError(TVarType target) const {
  throw EVariantTypeCastError("Could not convert variant of type (" + TypeName(Type_) +
                              ") into type (" + TypeName(target) + ")");
}

void Variant::OverflowError(TVarType target) const {
  throw EVariantError("Overflow while converting variant of type (" + TypeName(Type_) +
                      ") into type (" + TypeName(target) + ")");
}

std::string Variant::TypeName(TVarType type) {
  switch (type) {
    case TVarType::Empty:
      return "Empty";
    case TVarType::Null:
      return "Null";
    case TVarType::Smallint:
      return "Smallint";
    case TVarType::Integer:
      return "Integer";
    case TVarType::Single:
      return "Single";
    case TVarType::Double:
      return "Double";
    case TVarType::Currency:
      return "Currency";
    case TVarType::Date:
      return "Date";
    case TVarType::OleStr:
      return "OleStr";
    case TVarType::Boolean:
      return "Boolean";
    case TVarType::Unknown:
      return "Unknown";
    case TVarType::ShortInt:
      return "ShortInt";
    case TVarType::Byte:
      return "Byte";
    case TVarType::Word:
      return "Word";
    case TVarType::LongWord:
      return "LongWord";
    case TVarType::Int64:
      return "Int64";
    case TVarType::UInt64:
      return "UInt64";
    case TVarType::String:
      return "String";
    case TVarType::ByteArray:
      return "Array Byte";
    case TVarType::VariantArray:
      return "Array Variant";
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto code = static_cast<std::uint16_t>(type);
  std::string name = "$";
  // Types without a name are shown as four hex digits, highest first: a code of 0x01AF takes the
  // nibbles at shifts 12, 8, 4 and 0 and yields "$01AF".
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(code >> shift) & 0xF]);
  return name;
}

// --- Conversions -------------------------------------------------------------------------------

std::string_view Variant::TextOf(std::string& converted) const {
  // For a String the view points into this variant, otherwise into the caller's converted buffer,
  // so both must outlive the view. Callers check for String or OleStr first; with another tag the
  // Wide pointer read below would be invalid.
  if (Type_ == TVarType::String) return *Value_.String;
  converted = runtime::Utf16ToAnsi(*Value_.Wide);
  return converted;
}

// Yields the value as int64, rounding fractions half to even. Text "12.5" fails as an integer,
// parses as a float and gives 12. A value of the wrong kind ends in CastError, one that is too
// large in OverflowError.
std::int64_t Variant::ToInt64(TVarType target) const {
  std::int64_t result = 0;
  if (HoldsSignedInt(Type_)) return Value_.Int;
  switch (Type_) {
    case TVarType::Empty:
      return 0;
    case TVarType::Boolean:
      return Value_.Boolean ? -1 : 0;
    case TVarType::UInt64:
      if (Value_.UInt > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        OverflowError(target);
      }
      return static_cast<std::int64_t>(Value_.UInt);
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Date:
      if (!RoundToInt64(Type_ == TVarType::Single ? Value_.Single : Value_.Double, result)) {
        OverflowError(target);
      }
      return result;
    case TVarType::Currency:
      return CurrencyToInt64(Value_.Int);
    case TVarType::String:
    case TVarType::OleStr: {
      std::string converted;
      const std::string_view text = TextOf(converted);
      // The integer parse comes first because a double is exact only up to 2^53; through the float
      // path 9007199254740993 would come back as 9007199254740992.
      if (runtime::TryStrToInt64(text, result)) return result;
      double number = 0.0;
      if (!runtime::TryStrToFloat(text, number)) CastError(target);
      if (!RoundToInt64(number, result)) OverflowError(target);
      return result;
    }
    default:
      CastError(target);
  }
}

// Narrows in two steps: ToInt64 rejects what does not fit 64 bits, then the bounds, both
// inclusive, reject the rest. An Integer of 300 converted to Byte passes the first step and fails
// against 255. The casts in the callers rely on this check to lose no bits.
std::int64_t Variant::ToRangedInt(TVarType target, std::int64_t minimum,
                                  std::int64_t maximum) const {
  const std::int64_t value = ToInt64(target);
  if (value < minimum || value > maximum) OverflowError(target);
  return value;
}

double Variant::ToDouble(TVarType target) const {
  if (HoldsSignedInt(Type_)) return static_cast<double>(Value_.Int);
  switch (Type_) {
    case TVarType::Empty:
      return 0.0;
    case TVarType::Boolean:
      return Value_.Boolean ? -1.0 : 0.0;
    case TVarType::UInt64:
      return static_cast<double>(Value_.UInt);
    case TVarType::Single:
      return Value_.Single;
    case TVarType::Double:
    case TVarType::Date:
      return Value_.Double;
    case TVarType::Currency:
      return static_cast<double>(static_cast<long double>(Value_.Int) / 10000.0L);
    case TVarType::String:
    case TVarType::OleStr: {
      std::string converted;
      const std::string_view text = TextOf(converted);
      double number = 0.0;
      // Text is tried in the opposite order to ToInt64, as a float is wanted here; the integer
      // parser serves only text that the float parser refuses.
      if (runtime::TryStrToFloat(text, number)) return number;
      std::int64_t integer = 0;
      if (runtime::TryStrToInt64(text, integer)) return static_cast<double>(integer);
      CastError(target);
    }
    default:
      CastError(target);
  }
}

std::string Variant::ToString(TVarType target) const {
  if (HoldsSignedInt(Type_)) return runtime::IntToStr(Value_.Int);
  switch (Type_) {
    case TVarType::Empty:
      return {};
    case TVarType::Boolean:
      return Value_.Boolean ? "True" : "False";
    case TVarType::UInt64:
      return runtime::UIntToStr(Value_.UInt);
    case TVarType::Single:
      return runtime::FloatToStr(static_cast<double>(Value_.Single), 7);
    case TVarType::Double:
      return runtime::FloatToStr(Value_.Double);
    case TVarType::Date:
      return runtime::DateTimeToStr(TDateTime(Value_.Double));
    case TVarType::Currency:
      return runtime::CurrencyToStr(Currency::FromScaled(Value_.Int));
    case TVarType::String:
      return *Value_.String;
    case TVarType::OleStr:
      return runtime::Utf16ToAnsi(*Value_.Wide);
    default:
      CastError(target);
  }
}

// Tests for non-zero without rounding, so a Double of 0.4 is true although ToInt64 turns it into
// 0. NaN is true as well, because it compares unequal to zero.
bool Variant::AsBoolean() const {
  if (HoldsSignedInt(Type_)) return Value_.Int != 0;
  switch (Type_) {
    case TVarType::Empty:
      return false;
    case TVarType::Boolean:
      return Value_.Boolean;
    case TVarType::UInt64:
      return Value_.UInt != 0;
    case TVarType::Single:
      return Value_.Single != 0.0F;
    case TVarType::Double:
    case TVarType::Date:
      return Value_.Double != 0.0;
    case TVarType::Currency:
      return Value_.Int != 0;
    case TVarType::String:
    case TVarType::OleStr: {
      std::string converted;
      bool result = false;
      if (!runtime::TryStrToBool(TextOf(converted), result)) CastError(TVarType::Boolean);
      return result;
    }
    default:
      CastError(TVarType::Boolean);
  }
}

std::int32_t Variant::AsInteger() const {
  return static_cast<std::int32_t>(ToRangedInt(TVarType::Integer,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

std::int64_t Variant::AsInt64() const { return ToInt64(TVarType::Int64); }

double Variant::AsDouble() const { return ToDouble(TVarType::Double); }

Currency Variant::AsCurrency() const {
  constexpr TVarType kTarget = TVarType::Currency;
  if (Type_ == TVarType::Currency) return Currency::FromScaled(Value_.Int);
  if (HoldsSignedInt(Type_) || Type_ == TVarType::Boolean || Type_ == TVarType::UInt64 ||
      Type_ == TVarType::Empty) {
    // Whole numbers skip the double path and are scaled exactly. The limit is 922337203685477, the
    // largest value whose product with 10000 still fits an int64, so the multiplication below
    // cannot overflow.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10000;
    const std::int64_t value = ToRangedInt(kTarget, -kLimit, kLimit);
    return Currency::FromScaled(value * 10000);
  }
  Currency result;
  if (!runtime::TryCurrencyFromDouble(ToDouble(kTarget), result)) OverflowError(kTarget);
  return result;
}

TDateTime Variant::AsDateTime() const {
  if (Type_ == TVarType::String || Type_ == TVarType::OleStr) {
    std::string converted;
    const std::string_view text = TextOf(converted);
    TDateTime result;
    // Text is read as a date first, and failing that as a plain number of days, which is also how
    // numeric variants are taken below.
    if (runtime::TryStrToDateTime(text, result)) return result;
    double number = 0.0;
    if (!runtime::TryStrToFloat(text, number)) CastError(TVarType::Date);
    return TDateTime(number);
  }
  return TDateTime(ToDouble(TVarType::Date));
}

std::string Variant::AsString() const { return ToString(TVarType::String); }

std::u16string Variant::AsWideString() const {
  // Wide text is returned directly, because the route through ToString converts to the ANSI code
  // page and could lose characters that the page lacks.
  if (Type_ == TVarType::OleStr) return *Value_.Wide;
  return runtime::AnsiToUtf16(ToString(TVarType::OleStr));
}

InterfacePtr<IInterface> Variant::AsInterface() const {
  if (Type_ == TVarType::Unknown) return InterfacePtr<IInterface>(Value_.Interface);
  if (Type_ == TVarType::Empty) return {};
  CastError(TVarType::Unknown);
}

std::vector<Variant> Variant::AsArray() const {
  if (Type_ == TVarType::VariantArray) return *Value_.Elements;
  // Each byte becomes an element of type Byte through the uint8_t constructor.
  if (Type_ == TVarType::ByteArray)
    return std::vector<Variant>(Value_.Bytes->begin(), Value_.Bytes->end());
  CastError(TVarType::VariantArray);
}

// Returns a reference into this variant instead of a copy; it is valid until the variant is
// assigned to, moved from or destroyed.
const std::vector<std::uint8_t>& Variant::AsBytes() const {
  if (Type_ != TVarType::ByteArray) CastError(TVarType::ByteArray);
  return *Value_.Bytes;
}

Variant Variant::AsType(TVarType type) const {
  // An equal type returns a copy before any range check, which lets a UInt64 above the int64
  // maximum pass through unchanged.
  if (type == Type_) return *this;
  switch (type) {
    case TVarType::Empty:
      return Variant();
    case TVarType::Null:
      return Null();
    case TVarType::Smallint:
      return Variant(static_cast<std::int16_t>(ToRangedInt(type, INT16_MIN, INT16_MAX)));
    case TVarType::Integer:
      return Variant(AsInteger());
    case TVarType::ShortInt:
      return Variant(static_cast<std::int8_t>(ToRangedInt(type, INT8_MIN, INT8_MAX)));
    case TVarType::Byte:
      return Variant(static_cast<std::uint8_t>(ToRangedInt(type, 0, UINT8_MAX)));
    case TVarType::Word:
      return Variant(static_cast<std::uint16_t>(ToRangedInt(type, 0, UINT16_MAX)));
    case TVarType::LongWord:
      return Variant(static_cast<std::uint32_t>(ToRangedInt(type, 0, UINT32_MAX)));
    case TVarType::Int64:
      return Variant(AsInt64());
    case TVarType::UInt64: {
      // The upper bound is the int64 maximum because ToRangedInt works in int64; larger values of
      // other types already overflow in ToInt64.
      return Variant(static_cast<std::uint64_t>(
          ToRangedInt(type, 0, std::numeric_limits<std::int64_t>::max())));
    }
    case TVarType::Single: {
      const double value = ToDouble(type);
      // Only finite values are checked, so infinities and NaN carry over to Single, while 1e39 is
      // reported as an overflow.
      if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        OverflowError(type);
      }
      return Variant(static_cast<float>(value));
    }
    case TVarType::Double:
      return Variant(AsDouble());
    case TVarType::Currency:
      return Variant(AsCurrency());
    case TVarType::Date:
      return Variant(AsDateTime());
    case TVarType::OleStr:
      return Variant(AsWideString());
    case TVarType::String:
      return Variant(AsString());
    case TVarType::Boolean:
      return Variant(AsBoolean());
    case TVarType::Unknown:
      return Variant(AsInterface());
    case TVarType::VariantArray:
      return Array(AsArray());
    case TVarType::ByteArray: {
      // A byte array can be built only from a variant array. Each element is converted on its own,
      // so text "7" becomes 7, while 256 or a Null element throws and no partial result is
      // returned.
      if (Type_ != TVarType::VariantArray) CastError(type);
      std::vector<std::uint8_t> bytes;
      bytes.reserve(Value_.Elements->size());
      for (const Variant& element : *Value_.Elements) {
        bytes.push_back(static_cast<std::uint8_t>(element.ToRangedInt(TVarType::Byte, 0, 255)));
      }
      return ByteArray(std::move(bytes));
    }
    default:
      CastError(type);
  }
}

bool operator==(const Variant& a, const Variant& b) {
  // No conversion takes place: an Integer 1 and an Int64 1 are unequal. Use AsType first to
  // compare across types.
  if (a.Type_ != b.Type_) return false;
  if (HoldsSignedInt(a.Type_)) return a.Value_.Int == b.Value_.Int;
  switch (a.Type_) {
    case TVarType::Empty:
    case TVarType::Null:
      return true;
    case TVarType::Boolean:
      return a.Value_.Boolean == b.Value_.Boolean;
    case TVarType::UInt64:
      return a.Value_.UInt == b.Value_.UInt;
    case TVarType::Currency:
      return a.Value_.Int == b.Value_.Int;
    case TVarType::Single:
      return a.Value_.Single == b.Value_.Single;
    case TVarType::Double:
    case TVarType::Date:
      return a.Value_.Double == b.Value_.Double;
    case TVarType::String:
      return *a.Value_.String == *b.Value_.String;
    case TVarType::OleStr:
      return *a.Value_.Wide == *b.Value_.Wide;
    case TVarType::Unknown:
      // Interfaces are equal when the pointers are the same; the objects are not asked.
      return a.Value_.Interface == b.Value_.Interface;
    case TVarType::ByteArray:
      return *a.Value_.Bytes == *b.Value_.Bytes;
    case TVarType::VariantArray:
      // Compares the elements in order through this same operator, so the strict type rule also
      // holds inside nested arrays.
      return *a.Value_.Elements == *b.Value_.Elements;
    default:
      return false;
  }
}

}  // namespace tamsora
