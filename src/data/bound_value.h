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

#include "tamsora/args.h"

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

// The bound value of argument, the position-th (1-based, for the message) of its list; a text
// that needs a conversion is converted into scratch. Throws XQException "Argument <position>
// cannot be bound: <reason>" for a kind without a value, and the Variant's own conversion
// errors (an unsigned 64-bit value beyond the signed range).
[[nodiscard, gnu::hot]] TBoundValue ToBoundValue(const TVarRec& argument, std::size_t position,
                                                 std::string& scratch);

}  // namespace tamsora::data
