/*
 * Converts the statement arguments that the inline ToBoundValue does not finish itself: it brings
 * text to UTF-8, unpacks variants and throws for kinds without a value. ConvertArgument dispatches
 * on the argument's kind and hands variants to FromVariant, which dispatches again on the
 * variant's type. Converted text is a view into the caller's scratch, so a caller that holds
 * several results at once needs a separate scratch for each; blobs and unconverted text view the
 * argument instead.
 */
#include "data/bound_value.h"

#include <string_view>

#include "runtime/code_page.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora::data {

namespace {

using TKind = TBoundValue::TKind;

// Fields of the other kinds keep their defaults; equality compares every payload field, so a
// leftover value would make equal results differ.
TBoundValue Integer(std::int64_t value) {
  TBoundValue bound;
  bound.Kind = TKind::Integer;
  bound.Integer = value;
  return bound;
}

TBoundValue Float(double value) {
  TBoundValue bound;
  bound.Kind = TKind::Float;
  bound.Float = value;
  return bound;
}

// A text converted into scratch.
TBoundValue Converted(std::string& scratch) {
  // Bytes views scratch without copying, so scratch must already hold its final text: assigning to
  // it later may move or overwrite the storage.
  TBoundValue bound;
  bound.Kind = TKind::Text;
  bound.Bytes = scratch;
  bound.Converted = true;
  return bound;
}

// text refers to the argument's own bytes; they are kept as they are under the UTF-8 code page.
TBoundValue AnsiText(std::string_view text, std::string& scratch) {
  // Under the UTF-8 code page scratch stays untouched and the result lives as long as the
  // argument's bytes.
  if (runtime::AnsiCodePage() != runtime::kCodePageUtf8) {
    scratch = runtime::AnsiToUtf8(text);
    return Converted(scratch);
  }
  TBoundValue bound;
  bound.Kind = TKind::Text;
  bound.Bytes = text;
  return bound;
}
TBoundValue WideText(std::u16string_view text, std::string& scratch) {
  scratch = runtime::Utf16ToUtf8(text);
  return Converted(scratch);
}

// Being noreturn, it can end a switch branch without a break or a return.
[[noreturn]] void NoValue(std::size_t position, const std::string& reason) {
  throw XQException("Argument " + std::to_string(position) + " cannot be bound: " + reason);
}

TBoundValue FromVariant(const Variant& value, std::size_t position, std::string& scratch) {
  switch (value.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
      // A default TBoundValue has Kind Null, which is SQL NULL.
      return {};
    case TVarType::Boolean:
      return Integer(value.AsBoolean() ? 1 : 0);
    case TVarType::Smallint:
    case TVarType::Integer:
    case TVarType::ShortInt:
    case TVarType::Byte:
    case TVarType::Word:
    case TVarType::LongWord:
    case TVarType::Int64:
    case TVarType::UInt64:
      return Integer(value.AsInt64());
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Date:
    case TVarType::Currency:
      return Float(value.AsDouble());
    case TVarType::String:
      // Unlike AnsiText, this goes through scratch under every code page, so the result does not
      // view the variant.
      scratch = runtime::AnsiToUtf8(value.AsString());
      return Converted(scratch);
    case TVarType::OleStr:
      return WideText(value.AsWideString(), scratch);
    case TVarType::ByteArray: {
      // The blob views the variant's bytes without a copy, so the variant must stay unchanged
      // until the value has been used.
      const std::vector<std::uint8_t>& bytes = value.AsBytes();
      TBoundValue bound;
      bound.Kind = TKind::Blob;
      bound.Bytes = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return bound;
    }
    default:
      NoValue(position,
              "a variant of type " + Variant::TypeName(value.VarType()) + " has no database value");
  }
}

}  // namespace

namespace bound_value_detail {

TBoundValue ConvertArgument(const TVarRec& argument, std::size_t position, std::string& scratch) {
  switch (argument.Kind()) {
    case TVarKind::Char: {
      const char character = argument.AsChar();  // converted: the argument holds no text
      scratch = runtime::AnsiToUtf8(std::string_view(&character, 1));
      return Converted(scratch);
    }
    case TVarKind::WideChar: {
      const char16_t character = argument.AsWideChar();
      // The view covers a local variable, which is fine because WideText fills scratch before
      // returning and the result views scratch only.
      return WideText(std::u16string_view(&character, 1), scratch);
    }
    case TVarKind::String:  // under a code page other than UTF-8 (ToBoundValue)
      return AnsiText(argument.AsString(), scratch);
    case TVarKind::ShortString:
      return AnsiText(argument.AsShortString().Text(), scratch);
    case TVarKind::PChar:
      // A string_view must not be built from a null pointer, hence the test. Nil becomes Text of
      // length 0, not SQL NULL.
      return AnsiText(
          argument.AsPChar() != nullptr ? std::string_view(argument.AsPChar()) : std::string_view(),
          scratch);
    case TVarKind::PWideChar:
      return WideText(argument.AsPWideChar() != nullptr
                          ? std::u16string_view(argument.AsPWideChar())
                          : std::u16string_view(),
                      scratch);
    case TVarKind::WideString:
      return WideText(argument.AsWideString(), scratch);
    case TVarKind::Variant:
      return FromVariant(argument.AsVariant(), position, scratch);
    case TVarKind::Pointer:
      NoValue(position, "a pointer has no database value");
    case TVarKind::Object:
      NoValue(position, "an object has no database value");
    case TVarKind::Class:
      NoValue(position, "a class has no database value");
    case TVarKind::Interface:
      NoValue(position, "an interface has no database value");
    default:  // the kinds that ToBoundValue converts itself do not come here
      break;
  }
  // An Integer, Int64, Boolean, Extended or Currency argument passed here directly also ends in
  // this exception, so callers must enter through ToBoundValue.
  NoValue(position, "unknown argument kind");
}

}  // namespace bound_value_detail

}  // namespace tamsora::data
