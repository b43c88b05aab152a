#include "postgres/postgres_parameter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "runtime/code_page.h"
#include "runtime/text_conversion.h"
#include "tamsora/postgres_exception.h"
#include "tamsora/variant.h"

namespace tamsora::postgres {

namespace {

// The server's identifiers of the types parameters are sent as.
constexpr unsigned int kBool = 16;
constexpr unsigned int kBytea = 17;
constexpr unsigned int kInt8 = 20;
constexpr unsigned int kInt4 = 23;
constexpr unsigned int kFloat8 = 701;
constexpr unsigned int kTimestamp = 1114;
constexpr unsigned int kNumeric = 1700;

TPostgresParameter Typed(unsigned int type, std::string text) {
  return TPostgresParameter{type, false, std::move(text)};
}
// Expects UTF-8; text in the module's code page has to go through FromAnsi first.
TPostgresParameter Text(std::string utf8) { return Typed(0, std::move(utf8)); }
// The flag makes Run pass a null pointer as the value. An empty Text without it is an empty
// string, not NULL.
TPostgresParameter Null() { return TPostgresParameter{0, true, {}}; }

TPostgresParameter FromDouble(double value) {
  // Handled first because to_chars would write its own spellings, nan and inf.
  if (std::isnan(value)) return Typed(kFloat8, "NaN");
  if (std::isinf(value)) return Typed(kFloat8, value > 0 ? "Infinity" : "-Infinity");
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer suffices and the error code needs no test.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Typed(kFloat8, std::string(buffer, result.ptr));
}

// Scaled counts ten-thousandths. For -15 the magnitude is 15, the whole part 0 and the remainder
// 15, padded to "0015", which gives "-0.0015". The sign is written separately because a whole part
// of 0 cannot carry it.
TPostgresParameter FromCurrency(Currency value) {
  const std::int64_t scaled = value.Scaled;
  // The magnitude as unsigned, so that the smallest value has one too.
  const std::uint64_t magnitude =
      scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string text = scaled < 0 ? "-" : "";
  text += std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000);
  text += '.';
  // The remainder is at most 9999, so it has one to four digits and the count cannot go below
  // zero.
  text.append(4 - fraction.size(), '0');
  text += fraction;
  return Typed(kNumeric, std::move(text));
}

TPostgresParameter FromAnsi(std::string_view text) { return Text(runtime::AnsiToUtf8(text)); }

TPostgresParameter FromWide(std::u16string_view text) { return Text(runtime::Utf16ToUtf8(text)); }

// Being noreturn, it can end a case without a break or fall-through. The state and server text
// stay empty because the server was not involved.
[[noreturn]] void Unbindable(std::size_t position, std::string_view kind) {
  throw EPostgresException("Parameter $" + std::to_string(position) + ": a value of kind " +
                               std::string(kind) + " cannot be bound",
                           "", "");
}

TPostgresParameter FromVariant(const Variant& value, std::size_t position) {
  switch (value.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
      return Null();
    case TVarType::Boolean:
      return Typed(kBool, value.AsBoolean() ? "true" : "false");
    case TVarType::Smallint:
    case TVarType::Integer:
    case TVarType::ShortInt:
    case TVarType::Byte:
    case TVarType::Word:
    case TVarType::LongWord:
    case TVarType::Int64:
      // One type for all of these: a LongWord can reach 4294967295, which int4 cannot hold.
      return Typed(kInt8, runtime::IntToStr(value.AsInt64()));
    case TVarType::UInt64:
      // Values above 9223372036854775807 do not fit int8, so this type goes as numeric.
      return Typed(kNumeric, value.AsString());
    case TVarType::Single:
    case TVarType::Double:
      return FromDouble(value.AsDouble());
    case TVarType::Currency:
      return FromCurrency(value.AsCurrency());
    case TVarType::Date:
      // In this format nn stands for the minutes, as mm is the month.
      return Typed(kTimestamp,
                   runtime::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value.AsDateTime()));
    case TVarType::OleStr:
      return Text(runtime::Utf16ToUtf8(value.AsWideString()));
    case TVarType::String:
      return FromAnsi(value.AsString());
    case TVarType::ByteArray: {
      static constexpr char kHex[] = "0123456789abcdef";
      // The server's hex form of bytea: the bytes 10 and 255 become \x0aff. It also keeps zero
      // bytes from ending the text early.
      std::string text = "\\x";
      for (const std::uint8_t byte : value.AsBytes()) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
      }
      return Typed(kBytea, std::move(text));
    }
    default:
      Unbindable(position, "Variant " + Variant::TypeName(value.VarType()));
  }
}

TPostgresParameter ConvertArgument(const TVarRec& value, std::size_t position) {
  switch (value.Kind()) {
    case TVarKind::Integer:
      return Typed(kInt4, runtime::IntToStr(value.AsInteger()));
    case TVarKind::Int64:
      return Typed(kInt8, runtime::IntToStr(value.AsInt64()));
    case TVarKind::Boolean:
      return Typed(kBool, value.AsBoolean() ? "true" : "false");
    case TVarKind::Char: {
      const char character = value.AsChar();
      return FromAnsi(std::string_view(&character, 1));
    }
    case TVarKind::WideChar: {
      const char16_t character = value.AsWideChar();
      return FromWide(std::u16string_view(&character, 1));
    }
    case TVarKind::Extended:
      return FromDouble(static_cast<double>(value.AsExtended()));
    case TVarKind::Currency:
      return FromCurrency(value.AsCurrency());
    case TVarKind::String:
      return FromAnsi(value.AsString());
    case TVarKind::ShortString:
      return FromAnsi(value.AsShortString().Text());
    case TVarKind::PChar:
      return value.AsPChar() == nullptr ? Null() : FromAnsi(value.AsPChar());
    case TVarKind::PWideChar:
      return value.AsPWideChar() == nullptr ? Null() : FromWide(value.AsPWideChar());
    case TVarKind::WideString:
      return FromWide(value.AsWideString());
    case TVarKind::Variant:
      return FromVariant(value.AsVariant(), position);
    case TVarKind::Pointer:
      if (value.AsPointer() == nullptr) return Null();
      Unbindable(position, "Pointer");
    case TVarKind::Object:
      Unbindable(position, "Object");
    case TVarKind::Class:
      Unbindable(position, "Class");
    case TVarKind::Interface:
      Unbindable(position, "Interface");
  }
  Unbindable(position, "unknown");
}

}  // namespace

TPostgresParameter ToParameter(const TVarRec& value, std::size_t position) {
  TPostgresParameter parameter = ConvertArgument(value, position);
  // A text parameter travels as a zero-terminated string: one with a zero byte would arrive cut
  // short (and a server text holds none).
  if (!parameter.Null && parameter.Type != kBytea &&
      parameter.Text.find('\0') != std::string::npos) {
    throw EPostgresException(
        "Parameter $" + std::to_string(position) + ": a text holding a zero byte cannot be bound",
        "", "");
  }
  return parameter;
}

}  // namespace tamsora::postgres
