// Argument lists: sequences of tagged values, as a host passes them to formatting routines and to
// the data-control operations (Args/Params). A TVarRec refers to its value without owning it, like
// an argument of a call: build lists in the call expression (Format(f, {1, "x"})) or keep the
// referenced values alive for as long as the list is used. Plain values; thread-safe to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "tamsora/export.h"
#include "tamsora/types.h"

namespace tamsora {

struct IInterface;
class TObject;
class Variant;
struct TClassInfo;

enum class TVarKind : std::uint8_t {
  Integer,  // 32-bit integer
  Int64,    // 64-bit integer
  Boolean,
  Char,      // 8-bit character
  WideChar,  // 16-bit character
  Extended,  // extended float (long double)
  Currency,
  String,       // 8-bit string (std::string)
  ShortString,  // length-prefixed string (TShortString)
  PChar,        // zero-terminated 8-bit text
  PWideChar,    // zero-terminated 16-bit text
  WideString,   // std::u16string
  Variant,
  Pointer,
  Object,
  Class,
  Interface,
};

class TAMSORA_API TVarRec {
 public:
  TVarRec(std::int32_t value) : Kind_(TVarKind::Integer) { Value_.Integer = value; }   // NOLINT
  TVarRec(std::int64_t value) : Kind_(TVarKind::Int64) { Value_.Int64 = value; }       // NOLINT
  TVarRec(bool value) : Kind_(TVarKind::Boolean) { Value_.Boolean = value; }           // NOLINT
  TVarRec(char value) : Kind_(TVarKind::Char) { Value_.Char = value; }                 // NOLINT
  TVarRec(char16_t value) : Kind_(TVarKind::WideChar) { Value_.WideChar = value; }     // NOLINT
  TVarRec(long double value) : Kind_(TVarKind::Extended) { Value_.Extended = value; }  // NOLINT
  TVarRec(double value) : TVarRec(static_cast<long double>(value)) {}                  // NOLINT
  TVarRec(tamsora::Currency value) : Kind_(TVarKind::Currency) {
    Value_.Currency = value.Scaled;
  }                                                                                        // NOLINT
  TVarRec(const std::string& value) : Kind_(TVarKind::String) { Value_.String = &value; }  // NOLINT
  TVarRec(const TShortString& value) : Kind_(TVarKind::ShortString) {
    Value_.Short = &value;
  }                                                                              // NOLINT
  TVarRec(const char* value) : Kind_(TVarKind::PChar) { Value_.PChar = value; }  // NOLINT
  TVarRec(const char16_t* value) : Kind_(TVarKind::PWideChar) {
    Value_.PWideChar = value;
  }  // NOLINT
  TVarRec(const std::u16string& value) : Kind_(TVarKind::WideString) {
    Value_.Wide = &value;
  }  // NOLINT
  TVarRec(const tamsora::Variant& value) : Kind_(TVarKind::Variant) {
    Value_.Var = &value;
  }                                                                                      // NOLINT
  TVarRec(const void* value) : Kind_(TVarKind::Pointer) { Value_.Pointer = value; }      // NOLINT
  TVarRec(TObject* value) : Kind_(TVarKind::Object) { Value_.Object = value; }           // NOLINT
  TVarRec(const TClassInfo* value) : Kind_(TVarKind::Class) { Value_.Class = value; }    // NOLINT
  TVarRec(IInterface* value) : Kind_(TVarKind::Interface) { Value_.Interface = value; }  // NOLINT

  [[nodiscard]] TVarKind Kind() const { return Kind_; }

  // Typed views; each requires Kind() to match (unchecked).
  [[nodiscard]] std::int32_t AsInteger() const { return Value_.Integer; }
  [[nodiscard]] std::int64_t AsInt64() const { return Value_.Int64; }
  [[nodiscard]] bool AsBoolean() const { return Value_.Boolean; }
  [[nodiscard]] char AsChar() const { return Value_.Char; }
  [[nodiscard]] char16_t AsWideChar() const { return Value_.WideChar; }
  [[nodiscard]] long double AsExtended() const { return Value_.Extended; }
  [[nodiscard]] tamsora::Currency AsCurrency() const {
    return tamsora::Currency::FromScaled(Value_.Currency);
  }
  [[nodiscard]] const std::string& AsString() const { return *Value_.String; }
  [[nodiscard]] const TShortString& AsShortString() const { return *Value_.Short; }
  [[nodiscard]] const char* AsPChar() const { return Value_.PChar; }
  [[nodiscard]] const char16_t* AsPWideChar() const { return Value_.PWideChar; }
  [[nodiscard]] const std::u16string& AsWideString() const { return *Value_.Wide; }
  [[nodiscard]] const tamsora::Variant& AsVariant() const { return *Value_.Var; }
  [[nodiscard]] const void* AsPointer() const { return Value_.Pointer; }
  [[nodiscard]] TObject* AsObject() const { return Value_.Object; }
  [[nodiscard]] const TClassInfo* AsClass() const { return Value_.Class; }
  [[nodiscard]] IInterface* AsInterface() const { return Value_.Interface; }

  // The text of the value as the data-control placeholders use it: decimal integers, "-1"/"0"
  // for Booleans, characters and strings as they are (wide text converted to the 8-bit code
  // page, zero-terminated forms up to the first zero), floats and currency in the general float
  // format, a variant's text (empty for Null and Empty), empty for pointers, objects, classes and
  // interfaces.
  [[nodiscard]] std::string ToText() const;

 private:
  TVarKind Kind_;
  union {
    std::int32_t Integer;
    std::int64_t Int64;
    bool Boolean;
    char Char;
    char16_t WideChar;
    long double Extended;
    std::int64_t Currency;
    const std::string* String;
    const TShortString* Short;
    const char* PChar;
    const char16_t* PWideChar;
    const std::u16string* Wide;
    const tamsora::Variant* Var;
    const void* Pointer;
    TObject* Object;
    const TClassInfo* Class;
    IInterface* Interface;
  } Value_{};
};

// A view of an argument list. Builds from a braced list in a call ({1, "a"}), a vector or a span;
// it does not own the elements.
class TArgs {
 public:
  TArgs() = default;
  TArgs(std::initializer_list<TVarRec> list) : Items_(list.begin(), list.size()) {}  // NOLINT
  TArgs(std::span<const TVarRec> items) : Items_(items) {}                           // NOLINT
  TArgs(const std::vector<TVarRec>& items) : Items_(items) {}                        // NOLINT

  [[nodiscard]] std::size_t size() const { return Items_.size(); }
  [[nodiscard]] bool empty() const { return Items_.empty(); }
  const TVarRec& operator[](std::size_t index) const { return Items_[index]; }
  [[nodiscard]] auto begin() const { return Items_.begin(); }
  [[nodiscard]] auto end() const { return Items_.end(); }

 private:
  std::span<const TVarRec> Items_;
};

}  // namespace tamsora
