// Statement parameters: the conversion of one argument value (TVarRec, any kind an argument
// list holds) into a parameter of a server statement ($1, $2, ... in the SQL text), sent in the
// server's text form with a type the server can check it against. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>

#include "tamsora/args.h"

namespace tamsora::postgres {

// A bound value: the server's type identifier (0: let the server infer it from the statement)
// and the value's text, in UTF-8; Null for SQL NULL.
struct TPostgresParameter {
  unsigned int Type = 0;
  bool Null = false;
  std::string Text;
};

// The parameter for argument value, the position-th parameter (1-based, named in messages):
//   Integer int4, Int64 int8, Boolean bool ("true" / "false"), Extended float8 (shortest text
//   that reads back to the same double), Currency numeric (exact, four decimals);
//   Char, WideChar, String, ShortString, PChar, PWideChar and WideString as text whose type the
//   server infers (8-bit text converted from the module's code page; the zero-terminated forms
//   up to their first zero; a nil PChar or PWideChar is NULL);
//   Variant by its type: Empty and Null NULL, Boolean bool, the integer types int8, Single and
//   Double float8, Currency numeric, Date timestamp ("yyyy-mm-dd hh:nn:ss.zzz"), strings as
//   text, a byte array bytea;
//   a nil Pointer NULL.
// Throws EPostgresException "Parameter $<position>: a value of kind <kind> cannot be bound"
// for a non-nil Pointer, an Object, a Class, an Interface and a Variant holding an interface or
// a variant array, and "Parameter $<position>: a text holding a zero byte cannot be bound" for
// a text of any kind with a zero byte (it would reach the server cut short).
[[nodiscard]] TPostgresParameter ToParameter(const TVarRec& value, std::size_t position);

}  // namespace tamsora::postgres
