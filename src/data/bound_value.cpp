#include "data/bound_value.h"

#include <string_view>

#include "runtime/code_page.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora::data {

namespace {

using TKind = TBoundValue::TKind;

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

TBoundValue Text(std::string utf8) {
  TBoundValue bound;
  bound.Kind = TKind::Text;
  bound.Owned = std::move(utf8);
  bound.OwnsBytes = true;
  return bound;
}

// text refers to the argument's own bytes; they are kept as they are under the UTF-8 code page.
TBoundValue AnsiText(std::string_view text) {
  if (runtime::AnsiCodePage() != runtime::kCodePageUtf8) return Text(runtime::AnsiToUtf8(text));
  TBoundValue bound;
  bound.Kind = TKind::Text;
  bound.Borrowed = text;
  return bound;
}
TBoundValue WideText(std::u16string_view text) { return Text(runtime::Utf16ToUtf8(text)); }

[[noreturn]] void NoValue(std::size_t position, const std::string& reason) {
  throw XQException("Argument " + std::to_string(position) + " cannot be bound: " + reason);
}

TBoundValue FromVariant(const Variant& value, std::size_t position) {
  switch (value.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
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
      return Text(runtime::AnsiToUtf8(value.AsString()));
    case TVarType::OleStr:
      return WideText(value.AsWideString());
    case TVarType::ByteArray: {
      const std::vector<std::uint8_t>& bytes = value.AsBytes();
      TBoundValue bound;
      bound.Kind = TKind::Blob;
      bound.Borrowed = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return bound;
    }
    default:
      NoValue(position,
              "a variant of type " + Variant::TypeName(value.VarType()) + " has no database value");
  }
}

}  // namespace

TBoundValue ToBoundValue(const TVarRec& argument, std::size_t position) {
  switch (argument.Kind()) {
    case TVarKind::Integer:
      return Integer(argument.AsInteger());
    case TVarKind::Int64:
      return Integer(argument.AsInt64());
    case TVarKind::Boolean:
      return Integer(argument.AsBoolean() ? 1 : 0);
    case TVarKind::Char: {
      const char character = argument.AsChar();  // a copy: the text must be the value's own
      return Text(runtime::AnsiToUtf8(std::string_view(&character, 1)));
    }
    case TVarKind::WideChar: {
      const char16_t character = argument.AsWideChar();
      return WideText(std::u16string_view(&character, 1));
    }
    case TVarKind::Extended:
      return Float(static_cast<double>(argument.AsExtended()));
    case TVarKind::Currency:
      return Float(argument.AsCurrency().ToDouble());
    case TVarKind::String:
      return AnsiText(argument.AsString());
    case TVarKind::ShortString:
      return AnsiText(argument.AsShortString().Text());
    case TVarKind::PChar:
      return AnsiText(argument.AsPChar() != nullptr ? std::string_view(argument.AsPChar())
                                                    : std::string_view());
    case TVarKind::PWideChar:
      return WideText(argument.AsPWideChar() != nullptr
                          ? std::u16string_view(argument.AsPWideChar())
                          : std::u16string_view());
    case TVarKind::WideString:
      return WideText(argument.AsWideString());
    case TVarKind::Variant:
      return FromVariant(argument.AsVariant(), position);
    case TVarKind::Pointer:
      NoValue(position, "a pointer has no database value");
    case TVarKind::Object:
      NoValue(position, "an object has no database value");
    case TVarKind::Class:
      NoValue(position, "a class has no database value");
    case TVarKind::Interface:
      NoValue(position, "an interface has no database value");
  }
  NoValue(position, "unknown argument kind");
}

std::vector<TBoundValue> ToBoundValues(TArgs args) {
  std::vector<TBoundValue> values;
  values.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) values.push_back(ToBoundValue(args[i], i + 1));
  return values;
}

}  // namespace tamsora::data
