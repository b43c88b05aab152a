/*
 * Renders one tagged argument as ANSI text. Kind_ decides which member of Value_ is valid to read,
 * so each case touches only its own member, and wide text is converted through the current code
 * page.
 */
#include "tamsora/args.h"

#include <string_view>

#include "runtime/code_page.h"
#include "runtime/text_conversion.h"
#include "tamsora/variant.h"

namespace tamsora {

namespace {

// Without a zero character find returns npos, and substr then keeps the whole text.
std::string UpToZero(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::string WideUpToZero(std::u16string_view text) {
  return runtime::Utf16ToAnsi(text.substr(0, text.find(u'\0')));
}

}  // namespace

std::string TVarRec::ToText() const {
  switch (Kind_) {
    case TVarKind::Integer:
      return runtime::IntToStr(Value_.Integer);
    case TVarKind::Int64:
      return runtime::IntToStr(Value_.Int64);
    case TVarKind::Boolean:
      return runtime::BoolToStr(Value_.Boolean);
    case TVarKind::Char:
      return std::string(1, Value_.Char);
    case TVarKind::WideChar:
      // The view covers a single UTF-16 unit, so half of a surrogate pair comes out as "?".
      return runtime::Utf16ToAnsi(std::u16string_view(&Value_.WideChar, 1));
    case TVarKind::Extended:
      return runtime::FloatToStr(Value_.Extended);
    case TVarKind::Currency:
      return runtime::CurrencyToStr(Currency::FromScaled(Value_.Currency));
    case TVarKind::String:
      return UpToZero(*Value_.String);
    case TVarKind::ShortString:
      return Value_.Short->Text();
    case TVarKind::PChar:
      return Value_.PChar != nullptr ? std::string(Value_.PChar) : std::string();
    case TVarKind::PWideChar:
      return Value_.PWideChar != nullptr ? WideUpToZero(Value_.PWideChar) : std::string();
    case TVarKind::WideString:
      return WideUpToZero(*Value_.Wide);
    case TVarKind::Variant:
      // Null and empty variants give empty text here, before AsString is asked.
      if (Value_.Var->IsNull() || Value_.Var->IsEmpty()) return {};
      return Value_.Var->AsString();
    // These kinds have no text form and yield an empty string rather than an error.
    case TVarKind::Pointer:
    case TVarKind::Object:
    case TVarKind::Class:
    case TVarKind::Interface:
      break;
  }
  return {};
}

}  // namespace tamsora
