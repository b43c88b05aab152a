// Bound values: the arguments of a statement with parameters in a form that every provider can
// hand to its engine (SQL NULL, 64-bit integer, double, UTF-8 text or bytes), and the one
// conversion from a caller's argument (TVarRec) into it. Plain values and pure functions: any
// thread.
//
// Conversion by argument kind:
//   Integer, Int64              integer
//   Boolean                     integer 1 or 0
//   Extended                    double
//   Currency                    double (the scaled value / 10000)
//   Char, String, ShortString,  text, converted from the module's code page to UTF-8 (every byte
//   PChar                       of a String; a PChar up to its zero, nil is the empty text);
//                               under the UTF-8 code page the argument's own bytes
//   WideChar, WideString,       text, converted from UTF-16 to UTF-8 (a PWideChar up to its zero,
//   PWideChar                   nil is the empty text)
//   Variant                     Null and Empty: NULL; Boolean: 1 or 0; the integer types:
//                               integer; Single, Double, Date: double; Currency: double; String:
//                               text from the code page, OleStr from UTF-16; a byte array: blob
//   Pointer, Object, Class,     no value: XQException
//   Interface, other variants
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/code_page.h"
#include "tamsora/args.h"
#include "tamsora/types.h"

namespace tamsora::data {

struct TBoundValue {
  enum class TKind : std::uint8_t { Null, Integer, Float, Text, Blob };

  TKind Kind = TKind::Null;
  std::int64_t Integer = 0;  // Integer
  double Float = 0.0;        // Float
  // Text (UTF-8) or Blob: the bytes of the argument itself, valid while the argument's value
  // is, or (Converted) a conversion held in the caller's scratch text, valid until the next
  // conversion into it.
  std::string_view Bytes;
  bool Converted = false;

  friend bool operator==(const TBoundValue& a, const TBoundValue& b) {
    return a.Kind == b.Kind && a.Integer == b.Integer && a.Float == b.Float && a.Bytes == b.Bytes;
  }
};

namespace bound_value_detail {
// ToBoundValue for the kinds that need more than a copy: texts to convert, variants, and the
// kinds without a value.
[[nodiscard]] TBoundValue ConvertArgument(const TVarRec& argument, std::size_t position,
                                          std::string& scratch);
}  // namespace bound_value_detail

// The bound value of argument, the position-th (1-based, for the message) of its list; a text
// that needs a conversion is converted into scratch. Throws XQException "Argument <position>
// cannot be bound: <reason>" for a kind without a value, and the Variant's own conversion
// errors (an unsigned 64-bit value beyond the signed range).
// Numbers and texts that are bound as they are convert here, inline, so that a caller's
// dispatch on the result's kind can follow straight on from the argument's kind.
[[nodiscard]] inline TBoundValue ToBoundValue(const TVarRec& argument, std::size_t position,
                                              std::string& scratch) {
  TBoundValue bound;
  switch (argument.Kind()) {
    case TVarKind::Integer:
      bound.Kind = TBoundValue::TKind::Integer;
      bound.Integer = argument.AsInteger();
      return bound;
    case TVarKind::Int64:
      bound.Kind = TBoundValue::TKind::Integer;
      bound.Integer = argument.AsInt64();
      return bound;
    case TVarKind::Boolean:
      bound.Kind = TBoundValue::TKind::Integer;
      bound.Integer = argument.AsBoolean() ? 1 : 0;
      return bound;
    case TVarKind::Extended:
      bound.Kind = TBoundValue::TKind::Float;
      bound.Float = static_cast<double>(argument.AsExtended());
      return bound;
    case TVarKind::Currency:
      bound.Kind = TBoundValue::TKind::Float;
      bound.Float = argument.AsCurrency().ToDouble();
      return bound;
    case TVarKind::String:
      // The argument's own bytes under the UTF-8 code page.
      if (runtime::AnsiCodePage() != runtime::kCodePageUtf8) break;
      bound.Kind = TBoundValue::TKind::Text;
      bound.Bytes = argument.AsString();
      return bound;
    default:
      break;
  }
  return bound_value_detail::ConvertArgument(argument, position, scratch);
}

}  // namespace tamsora::data
