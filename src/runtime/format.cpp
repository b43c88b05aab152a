// Format: printf-style formatting of argument lists (see tamsora/format.h).
#include "tamsora/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "runtime/format_settings.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"
#include "tamsora/variant.h"

namespace tamsora {

namespace {

using runtime::FormatSettings;

// Widths and precisions above this are refused as invalid, so that a directive cannot ask for
// an absurd amount of padding.
constexpr std::int64_t kMaxWidth = 1000000;
// Bounds the digits so the 64-character buffers below suffice: a fixed-form value under 1e18 takes
// at most a sign, 19 digits after rounding, a point and 18 decimals.
constexpr int kMaxFloatDigits = 18;

// Scans the format once, copying literal text and handing each directive to Directive. Values and
// "*" widths or precisions draw from the same cursor, NextArg_, which is not reset, so an instance
// serves a single Run.
class Formatter {
 public:
  Formatter(std::string_view format, TArgs args) : Format_(format), Args_(args) {}

  std::string Run() {
    std::string out;
    out.reserve(Format_.size() + 16);  // room for a short substitution
    std::size_t i = 0;
    while (i < Format_.size()) {
      const std::size_t percent = Format_.find('%', i);
      if (percent == std::string_view::npos) {
        out.append(Format_.substr(i));
        break;
      }
      out.append(Format_.substr(i, percent - i));
      i = percent + 1;
      // "%%" takes no argument. A lone '%' at the very end goes on to Directive, which finds no
      // type letter and throws.
      if (i < Format_.size() && Format_[i] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      Directive(i, out);
    }
    return out;
  }

 private:
  // Being noreturn lets the switches below end in a call to it without returning a value.
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + std::string(Format_) +
                        "' invalid or incompatible with argument");
  }
  [[noreturn]] void Missing() const {
    throw EConvertError("No argument for format '" + std::string(Format_) + "'");
  }

  const TVarRec& Next() {
    if (NextArg_ >= Args_.size()) Missing();
    return Args_[NextArg_++];
  }

  // A number or "*" at Format_[i]; nothing when there is neither.
  std::optional<std::int64_t> Number(std::size_t& i) {
    // A "*" needs an argument of kind Integer; an Int64 is refused. Its value comes back
    // unchecked, sign included, so Directive tests the range.
    if (i < Format_.size() && Format_[i] == '*') {
      ++i;
      const TVarRec& arg = Next();
      if (arg.Kind() != TVarKind::Integer) Invalid();
      return arg.AsInteger();
    }
    if (i >= Format_.size() || Format_[i] < '0' || Format_[i] > '9') return std::nullopt;
    std::int64_t value = 0;
    while (i < Format_.size() && Format_[i] >= '0' && Format_[i] <= '9') {
      value = value * 10 + (Format_[i] - '0');
      // Checked after each digit, so a long run of digits is refused well before value could
      // overflow.
      if (value > kMaxWidth) Invalid();
      ++i;
    }
    return value;
  }

  // Parses an optional "-", index and ":", a second optional "-", width, "." and precision, then
  // the type letter. "%1:-8.3s" takes argument 1, keeps at most 3 bytes and pads on the right to
  // 8.
  void Directive(std::size_t& i, std::string& out) {
    bool leftJustify = false;
    std::int64_t width = 0;
    std::int64_t precision = -1;
    if (i < Format_.size() && Format_[i] == '-') {
      leftJustify = true;
      ++i;
    }
    // Whether this is an index or a width is known only once the next character is seen to be ':'
    // or not.
    std::optional<std::int64_t> number = Number(i);
    if (i < Format_.size() && Format_[i] == ':') {  // argument index
      ++i;
      if (!number || *number < 0) Invalid();
      // Moves the cursor for good, so "%1:s %s" uses arguments 1 and 2. An index past the end is
      // reported by Next.
      NextArg_ = static_cast<std::size_t>(*number);
      if (i < Format_.size() && Format_[i] == '-') {
        leftJustify = true;
        ++i;
      }
      number = Number(i);
    }
    if (number) {
      width = *number;
      if (width < 0) {  // a negative "*" width justifies left
        leftJustify = true;
        width = -width;
      }
    }
    if (i < Format_.size() && Format_[i] == '.') {
      ++i;
      // A "." without digits means precision 0, while -1 stands for no precision given.
      precision = Number(i).value_or(0);
      if (precision < 0) precision = -1;  // a negative "*" precision is ignored
    }
    // Repeats the limit for values that came from "*", which Number does not cap.
    if (width > kMaxWidth || precision > kMaxWidth) Invalid();
    if (i >= Format_.size()) Invalid();
    // Setting this bit lower-cases ASCII letters, so "%D" and "%d" are the same directive.
    const char type = static_cast<char>(Format_[i] | 0x20);
    ++i;
    // Fetched after width and precision, so "%*.*f" takes its arguments in the order width,
    // precision, value.
    const TVarRec& arg = Next();
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x':
        text = IntegerText(arg, type, precision);
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm':
        text = FloatText(FloatOf(arg), type, precision);
        break;
      case 's':
        text = StringText(arg);
        // For strings the precision is a maximum length, counted in bytes.
        if (precision >= 0 && static_cast<std::size_t>(precision) < text.size()) {
          text.resize(static_cast<std::size_t>(precision));
        }
        break;
      case 'p':
        text = PointerText(arg);
        break;
      default:
        Invalid();
    }
    // Compared before subtracting, because the unsigned difference would wrap for text longer than
    // the width.
    const auto padding = width > static_cast<std::int64_t>(text.size())
                             ? static_cast<std::size_t>(width) - text.size()
                             : std::size_t{0};
    if (!leftJustify) out.append(padding, ' ');
    out += text;
    if (leftJustify) out.append(padding, ' ');
  }

  // Precision is a minimum number of digits, filled with zeros after the sign: -42 under "%.5d"
  // gives "-00042".
  std::string IntegerText(const TVarRec& arg, char type, std::int64_t precision) {
    std::uint64_t magnitude = 0;
    bool negative = false;
    // Cleared for a 32-bit argument, so -1 under "%x" gives 8 F digits as an Integer but 16 as an
    // Int64 or from a variant.
    bool wide = true;  // 64-bit unsigned view for "u" and "x"
    std::int64_t value = 0;
    switch (arg.Kind()) {
      case TVarKind::Integer:
        value = arg.AsInteger();
        wide = false;
        break;
      case TVarKind::Int64:
        value = arg.AsInt64();
        break;
      case TVarKind::Variant:
        try {
          value = arg.AsVariant().AsInt64();
        } catch (const EVariantError&) {
          // A variant that cannot be converted is reported as a format error instead of letting
          // the variant's own exception escape.
          Invalid();
        }
        break;
      default:
        Invalid();
    }
    if (type == 'd') {
      negative = value < 0;
      // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude
      // does not fit the signed type.
      magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                           : static_cast<std::uint64_t>(value);
    } else {
      magnitude = wide ? static_cast<std::uint64_t>(value)
                       : static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
    }
    char buffer[24];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, type == 'x' ? 16 : 10);
    std::string digits(buffer, result.ptr);
    if (type == 'x') {
      for (char& c : digits) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    std::string text = negative ? "-" : "";
    if (precision > static_cast<std::int64_t>(digits.size())) {
      text.append(static_cast<std::size_t>(precision) - digits.size(), '0');
    }
    return text + digits;
  }

  // Integer arguments are not widened: they reach the default branch and throw.
  long double FloatOf(const TVarRec& arg) {
    switch (arg.Kind()) {
      case TVarKind::Extended:
        return arg.AsExtended();
      case TVarKind::Currency:
        // Scaled counts ten-thousandths, so 12345 stands for 1.2345.
        return static_cast<long double>(arg.AsCurrency().Scaled) / 10000.0L;
      case TVarKind::Variant:
        try {
          const Variant& value = arg.AsVariant();
          // Taken before AsDouble so that the scaled integer goes straight to long double, without
          // passing through double.
          if (value.VarType() == TVarType::Currency) {
            return static_cast<long double>(value.AsCurrency().Scaled) / 10000.0L;
          }
          return value.AsDouble();
        } catch (const EVariantError&) {
          Invalid();
        }
      default:
        Invalid();
    }
  }

  static std::string FloatText(long double value, char type, std::int64_t precision) {
    // NaN and infinity have no digits to round or group, so they leave before any of the steps
    // below.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const char separator = FormatSettings().DecimalSeparator;
    if (type == 'g') {
      const int digits =
          precision < 0
              ? 15
              : static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(precision, 1), 18));
      return runtime::FloatToStr(value, digits);
    }
    // Very large values switch to scientific form even for 'f', 'n' and 'm', then with 15 digits
    // whatever the precision. This also keeps the fixed form within its buffer.
    if (type == 'e' || std::fabs(value) >= 1e18L) {
      int digits = type == 'e' ? (precision < 0 ? 15 : static_cast<int>(precision)) : 15;
      // Here precision counts significant digits, not decimals, and at least one is needed: "%.0e"
      // still prints one digit.
      digits = std::clamp(digits, 1, kMaxFloatDigits);
      return Scientific(value, digits, separator);
    }
    const int decimals =
        precision < 0 ? 2 : static_cast<int>(std::min<std::int64_t>(precision, kMaxFloatDigits));
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // Tested on the rounded text because a small negative value may only now have become zero:
    // -0.001 with two decimals is "-0.00" and turns into "0.00".
    if (text == "-0" ||
        (text.starts_with("-") && text.find_first_not_of("0.", 1) == std::string::npos)) {
      text.erase(0, 1);  // no "-0.00"
    }
    // Searched after the sign may have been erased, which shifts positions. It also marks the end
    // of the integer part for grouping.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) text[point] = separator;
    if (type == 'n' || type == 'm') {
      const char thousands = FormatSettings().ThousandSeparator;
      const std::size_t start = text.starts_with("-") ? 1 : 0;
      const std::size_t end = point == std::string::npos ? text.size() : point;
      std::string grouped = text.substr(0, start);
      for (std::size_t k = start; k < end; ++k) {
        grouped.push_back(text[k]);
        const std::size_t remaining = end - k - 1;
        // A separator follows a digit when a multiple of three digits remains: in "1234567.50"
        // that is after the 1 (6 left) and the 4 (3 left), giving 1, 234 and 567.
        if (remaining > 0 && remaining % 3 == 0) grouped.push_back(thousands);
      }
      grouped += text.substr(end);
      text = std::move(grouped);
    }
    return text;
  }

  // "-d.ddddE+ddd": digits significant digits, the exponent signed and at least three digits.
  static std::string Scientific(long double value, int digits, char separator) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, digits - 1);
    std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    // With a single significant digit the mantissa has no point to replace.
    if (point != std::string::npos) mantissa[point] = separator;
    const char sign = text[e + 1];
    // The library writes at least two exponent digits, so e+03 is padded to E+003; longer
    // exponents stay as they are.
    std::string exponent = text.substr(e + 2);
    while (exponent.size() < 3) exponent.insert(exponent.begin(), '0');
    return mantissa + 'E' + sign + exponent;
  }

  std::string StringText(const TVarRec& arg) {
    // Only text arguments and variants are accepted, so a plain number under "%s" throws instead
    // of being converted.
    switch (arg.Kind()) {
      case TVarKind::String:
      case TVarKind::ShortString:
      case TVarKind::PChar:
      case TVarKind::PWideChar:
      case TVarKind::WideString:
      case TVarKind::Char:
      case TVarKind::WideChar:
        return arg.ToText();
      case TVarKind::Variant:
        try {
          return arg.ToText();
        } catch (const EVariantError&) {
          Invalid();
        }
      default:
        Invalid();
    }
  }

  std::string PointerText(const TVarRec& arg) {
    const void* pointer = nullptr;
    switch (arg.Kind()) {
      case TVarKind::Pointer:
        pointer = arg.AsPointer();
        break;
      case TVarKind::Object:
        pointer = arg.AsObject();
        break;
      case TVarKind::Class:
        pointer = arg.AsClass();
        break;
      case TVarKind::Interface:
        pointer = arg.AsInterface();
        break;
      // For character pointers this prints the address, not the text they point to.
      case TVarKind::PChar:
        pointer = arg.AsPChar();
        break;
      case TVarKind::PWideChar:
        pointer = arg.AsPWideChar();
        break;
      default:
        Invalid();
    }
    char buffer[24] = {};
    const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                      reinterpret_cast<std::uintptr_t>(pointer), 16);
    // Pads to 16 digits, the most a 64-bit address needs, so the subtraction cannot wrap. A null
    // pointer prints as sixteen zeros.
    std::string text(16 - static_cast<std::size_t>(result.ptr - buffer), '0');
    for (const char* c = buffer; c < result.ptr; ++c) {
      text.push_back(*c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
    }
    return text;
  }

  std::string_view Format_;
  TArgs Args_;
  std::size_t NextArg_ = 0;
};

}  // namespace

std::string Format(std::string_view format, TArgs args) { return Formatter(format, args).Run(); }

}  // namespace tamsora
