/*
 * Builds the run-time descriptions of types and converts enumeration and set values to and from
 * their names. Descriptions of built-in types are function-local statics, created on first use and
 * handed out by reference, while those of enumerations, sets, arrays, classes, interfaces and
 * records are returned by value for the caller to keep. Sets and arrays point to the description
 * of their element type instead of copying it, so that description must outlive them. The set
 * conversions follow this pointer to find the element names.
 */
#include "tamsora/type_info.h"

#include <limits>
#include <stdexcept>

#include "runtime/ascii_case.h"
#include "tamsora/exceptions.h"
#include "tamsora/object.h"

namespace tamsora {

namespace {

struct OrdinalRange {
  const char* Name;
  std::int64_t Min;
  std::int64_t Max;
};

// The final return is reached only for a value that is none of the enumerators, and gives an
// empty-looking range of 0 to 0.
OrdinalRange RangeOf(TOrdType ordType) {
  switch (ordType) {
    case TOrdType::SByte:
      return {"ShortInt", -128, 127};
    case TOrdType::UByte:
      return {"Byte", 0, 255};
    case TOrdType::SWord:
      return {"SmallInt", -32768, 32767};
    case TOrdType::UWord:
      return {"Word", 0, 65535};
    case TOrdType::SLong:
      return {"Integer", std::numeric_limits<std::int32_t>::min(),
              std::numeric_limits<std::int32_t>::max()};
    case TOrdType::ULong:
      return {"Cardinal", 0, std::numeric_limits<std::uint32_t>::max()};
  }
  return {"Integer", 0, 0};
}

// Strips control characters as well as spaces. The cast to unsigned char matters where char is
// signed: bytes from 0x80 up would be negative there and be trimmed as if they were blanks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

[[noreturn]] void ThrowInvalidElement(std::string_view element) {
  throw EConvertError("Invalid property element: " + std::string(element));
}

}  // namespace

const TTypeInfo& TTypeInfo::Boolean() {
  static const TTypeInfo info = Enumeration("Boolean", TOrdType::UByte, {"False", "True"});
  return info;
}

const TTypeInfo& TTypeInfo::Char() {
  static const TTypeInfo info = [] {
    TTypeInfo result(TTypeKind::Char, "Char");
    result.OrdType_ = TOrdType::UByte;
    result.MaxValue_ = 255;
    return result;
  }();
  return info;
}

const TTypeInfo& TTypeInfo::WChar() {
  static const TTypeInfo info = [] {
    TTypeInfo result(TTypeKind::WChar, "WideChar");
    result.OrdType_ = TOrdType::UWord;
    result.MaxValue_ = 65535;
    return result;
  }();
  return info;
}

const TTypeInfo& TTypeInfo::Ordinal(TOrdType ordType) {
  auto make = [](TOrdType type) {
    TTypeInfo result(TTypeKind::Integer);
    OrdinalRange range = RangeOf(type);
    result.Name_ = range.Name;
    result.OrdType_ = type;
    result.MinValue_ = range.Min;
    result.MaxValue_ = range.Max;
    return result;
  };
  // The array is indexed by the enumerator's numeric value, so its entries must stay in the order
  // of TOrdType.
  static const TTypeInfo infos[] = {make(TOrdType::SByte), make(TOrdType::UByte),
                                    make(TOrdType::SWord), make(TOrdType::UWord),
                                    make(TOrdType::SLong), make(TOrdType::ULong)};
  return infos[static_cast<std::size_t>(ordType)];
}

const TTypeInfo& TTypeInfo::Int64() {
  static const TTypeInfo info = [] {
    TTypeInfo result(TTypeKind::Int64, "Int64");
    result.MinValue_ = std::numeric_limits<std::int64_t>::min();
    result.MaxValue_ = std::numeric_limits<std::int64_t>::max();
    return result;
  }();
  return info;
}

const TTypeInfo& TTypeInfo::UInt64() {
  static const TTypeInfo info = [] {
    TTypeInfo result(TTypeKind::Int64, "UInt64");
    // Shares TTypeKind::Int64 with the signed type, and this flag tells the two apart. The stored
    // maximum is that of the signed type, not the full unsigned range.
    result.Unsigned64_ = true;
    result.MaxValue_ = std::numeric_limits<std::int64_t>::max();
    return result;
  }();
  return info;
}

const TTypeInfo& TTypeInfo::Float(TFloatType floatType) {
  auto make = [](TFloatType type, const char* name) {
    TTypeInfo result(TTypeKind::Float, name);
    result.FloatType_ = type;
    return result;
  };
  // As in Ordinal, the position of each entry must equal the value of its TFloatType enumerator.
  static const TTypeInfo infos[] = {
      make(TFloatType::Single, "Single"), make(TFloatType::Double, "Double"),
      make(TFloatType::Extended, "Extended"), make(TFloatType::Currency, "Currency"),
      make(TFloatType::DateTime, "TDateTime")};
  return infos[static_cast<std::size_t>(floatType)];
}

const TTypeInfo& TTypeInfo::ShortString() {
  static const TTypeInfo info(TTypeKind::ShortString, "ShortString");
  return info;
}

const TTypeInfo& TTypeInfo::LString() {
  static const TTypeInfo info(TTypeKind::LString, "string");
  return info;
}

const TTypeInfo& TTypeInfo::WString() {
  static const TTypeInfo info(TTypeKind::WString, "WideString");
  return info;
}

const TTypeInfo& TTypeInfo::VariantType() {
  static const TTypeInfo info(TTypeKind::Variant, "Variant");
  return info;
}

TTypeInfo TTypeInfo::Enumeration(std::string_view name, TOrdType ordType,
                                 std::initializer_list<const char*> names) {
  // The lower limit keeps MaxValue_, the count minus one, from becoming -1.
  if (names.size() == 0 || names.size() > 256) {
    throw std::invalid_argument("an enumeration has 1 to 256 elements: " + std::string(name));
  }
  TTypeInfo result(TTypeKind::Enumeration, std::string(name));
  result.OrdType_ = ordType;
  result.MaxValue_ = static_cast<std::int64_t>(names.size()) - 1;
  // Copies the names into strings; a name's position is its ordinal, so reordering the list
  // changes stored values.
  result.Names_.assign(names.begin(), names.end());
  return result;
}

TTypeInfo TTypeInfo::SetOf(const TTypeInfo& elementType) {
  // A set value is a 32-bit mask with one bit per element, hence the limit of 32.
  if (elementType.Kind() != TTypeKind::Enumeration || elementType.Names_.size() > 32) {
    throw std::invalid_argument("a set is of an enumeration of at most 32 elements: " +
                                elementType.Name());
  }
  TTypeInfo result(TTypeKind::Set, "set of " + elementType.Name());
  result.OrdType_ = TOrdType::ULong;
  // Only the address is kept, so passing a temporary description would leave this pointer
  // dangling.
  result.ElementType_ = &elementType;
  return result;
}

TTypeInfo TTypeInfo::DynArrayOf(const TTypeInfo& elementType) {
  TTypeInfo result(TTypeKind::DynArray, "array of " + elementType.Name());
  result.ElementType_ = &elementType;
  return result;
}

TTypeInfo TTypeInfo::StaticArrayOf(const TTypeInfo& elementType, std::size_t count) {
  TTypeInfo result(TTypeKind::Array);
  // The bounds are inclusive: a count of 4 gives "array[0..3] of ...". A count of 0 is handled
  // apart because count - 1 would wrap around; its name equals that for 1, and only ElementCount_
  // differs.
  result.Name_ =
      "array[0.." + std::to_string(count == 0 ? 0 : count - 1) + "] of " + elementType.Name();
  result.ElementType_ = &elementType;
  result.ElementCount_ = count;
  return result;
}

TTypeInfo TTypeInfo::ClassOf(const TClassInfo& (*classInfo)()) {
  TTypeInfo result(TTypeKind::Class);
  // Stores the function without calling it and leaves Name_ empty. Name() and ClassType() call it
  // when asked, so building an array type of this class, which needs the name, calls it too.
  result.ClassInfo_ = classInfo;
  return result;
}

TTypeInfo TTypeInfo::InterfaceOf(const TGUID& iid) {
  // The type is named by the text of its GUID, as no other name is passed in.
  TTypeInfo result(TTypeKind::Interface, iid.ToString());
  result.Guid_ = iid;
  return result;
}

TTypeInfo TTypeInfo::Method() {
  TTypeInfo result(TTypeKind::Method, "method");
  return result;
}

TTypeInfo TTypeInfo::Record(std::string_view name) {
  TTypeInfo result(TTypeKind::Record, std::string(name));
  return result;
}

std::string TTypeInfo::Name() const {
  if (Kind_ == TTypeKind::Class) return ClassInfo_().Name();
  return Name_;
}

// Recognises the type by kind and exact name, so any enumeration created with the name "Boolean"
// counts as well.
bool TTypeInfo::IsBoolean() const { return Kind_ == TTypeKind::Enumeration && Name_ == "Boolean"; }

const TClassInfo* TTypeInfo::ClassType() const {
  return Kind_ == TTypeKind::Class ? &ClassInfo_() : nullptr;
}

// Searches in ordinal order and the first match wins. A type without names, including a set
// itself, gives -1.
std::int32_t TTypeInfo::GetEnumValue(std::string_view name) const {
  for (std::size_t i = 0; i < Names_.size(); ++i) {
    if (runtime::SameTextAscii(Names_[i], name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::string TTypeInfo::GetEnumName(std::int64_t ordinal) const {
  // An ordinal outside the list gives an empty string, not an exception.
  if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(Names_.size())) return {};
  return Names_[static_cast<std::size_t>(ordinal)];
}

// Works on a set type or directly on an enumeration. With elements A, B and C, "[A, C]" gives 1 |
// 4 = 5; "[]" and blank text give 0, and a repeated name changes nothing.
std::uint32_t TTypeInfo::StringToSet(std::string_view text) const {
  const TTypeInfo& elements = Kind_ == TTypeKind::Set ? *ElementType_ : *this;
  text = Trim(text);
  if (!text.empty() && text.front() == '[') {
    // Also catches a lone "[", whose last character is the bracket itself, so the text has at
    // least two characters when both ends are cut off.
    if (text.back() != ']') ThrowInvalidElement(text);
    text = Trim(text.substr(1, text.size() - 2));
  }
  std::uint32_t bits = 0;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view element = Trim(text.substr(0, comma));
    std::int32_t ordinal = elements.GetEnumValue(element);
    // An enumeration used directly may have up to 256 names, and shifting a 32-bit value by 32 or
    // more is undefined. An empty element between commas normally fails here as an unknown name.
    if (ordinal < 0 || ordinal >= 32) ThrowInvalidElement(element);
    bits |= std::uint32_t{1} << ordinal;
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
    if (Trim(text).empty()) ThrowInvalidElement(text);  // a trailing comma names nothing
  }
  return bits;
}

// Lists the names in ordinal order, whatever order they were given in: bits 5 over A, B and C
// gives "[A,C]", or "A,C" without brackets. Bits with no matching name are silently dropped.
std::string TTypeInfo::SetToString(std::uint32_t bits, bool brackets) const {
  const std::vector<std::string>& names = Kind_ == TTypeKind::Set ? ElementType_->Names_ : Names_;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 32; ++i) {
    if ((bits & (std::uint32_t{1} << i)) == 0) continue;
    if (!text.empty()) text += ',';
    text += names[i];
  }
  return brackets ? "[" + text + "]" : text;
}

}  // namespace tamsora
