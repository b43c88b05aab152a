#include "services/placeholder_expansion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/string_utils.h"
#include "runtime/code_page.h"
#include "runtime/sql_lexer.h"
#include "tamsora/exceptions.h"

namespace tamsora::services {

using runtime::TSQLContext;
using runtime::TSQLLexer;

namespace {

constexpr std::string_view kBlockStart = "#{";
constexpr std::string_view kParamStart = "Param[";
constexpr common::TCharSet kQuotes("\"'");

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Advances pos over a run of digits; false when there is none.
bool SkipDigits(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos > start;
}

// One SQL number: an optional "-", digits, optionally "." and digits, optionally an exponent.
bool IsSQLNumber(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && text[pos] == '-') ++pos;
  if (!SkipDigits(text, pos)) return false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!SkipDigits(text, pos)) return false;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    if (!SkipDigits(text, pos)) return false;
  }
  return pos == text.size();
}

// The element index named by a Param reference: an optional sign and decimal digits only, and
// within the argument list; nullopt otherwise.
std::optional<std::size_t> ParseIndex(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos == text.size()) return std::nullopt;
  std::size_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(text[pos] - '0');
    if (value > count) value = count + 1;  // out of range whatever follows; never overflows
  }
  if (negative && value != 0) return std::nullopt;
  if (value >= count) return std::nullopt;
  return value;
}

// Appends value to out with every backslash and every single quote doubled (E'...' and
// U&'...' read both so).
void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\' || c == '\'') out += c;
    out += c;
  }
}

// Whether value, placed where lexer stands inside a dollar quote and followed by the template's
// text after, would end the quote: by holding its closing delimiter (also one begun before it),
// or by ending with the delimiter's first bytes where after holds the rest.
bool EndsDollarQuote(std::string_view value, const TSQLLexer& lexer, std::string_view after) {
  TSQLLexer probe = lexer;
  probe.Feed(value);
  if (probe.Context() != TSQLContext::DollarQuoted) return true;
  const std::size_t matched = probe.DollarMatched();
  return matched > 0 && after.starts_with(probe.DollarDelimiter().substr(matched));
}

// Appends value to out with every quote doubled.
void AppendDoubled(std::string& out, std::string_view value, char quote) {
  for (std::size_t pos = 0;;) {
    const std::size_t found = value.find(quote, pos);
    if (found == std::string_view::npos) {
      out.append(value.substr(pos));
      return;
    }
    out.append(value.substr(pos, found + 1 - pos));
    out += quote;
    pos = found + 1;
  }
}

bool HoldsBackslash(std::string_view text) { return text.find('\\') != std::string_view::npos; }

// Turns the '...' literal that lexer stands in (its last bytes are the end of out) into an
// E'...' literal: an "E" before its opening quote. Precondition: as TSQLLexer::ConvertLiteral.
void ConvertLiteral(std::string& out, TSQLLexer& lexer) {
  out.insert(lexer.LiteralStart(), 1, 'E');
  lexer.ConvertLiteral();
}

// Appends piece, template text, to out and feeds it to lexer. On PostgreSQL a '...' literal
// whose text holds a backslash becomes an E'...' literal with the backslash doubled, so that it
// reads as standard_conforming_strings on reads the template, whatever the session's setting.
// A literal right after a word (N'...', date'...') keeps its form.
void AppendTemplate(std::string& out, TSQLLexer& lexer, std::string_view piece) {
  if (lexer.Dialect() != TSQLDialect::PostgreSQL) {
    out.append(piece);
    lexer.Feed(piece);
    return;
  }
  for (;;) {
    const std::size_t backslash = piece.find('\\');
    const std::string_view run = piece.substr(0, backslash);
    out.append(run);
    lexer.Feed(run);
    if (backslash == std::string_view::npos) return;
    if (lexer.Context() == TSQLContext::SingleQuoted && lexer.LiteralConvertible()) {
      ConvertLiteral(out, lexer);
    }
    const std::string_view written =
        lexer.Context() == TSQLContext::EscapeQuoted && lexer.LiteralConverted() ? "\\\\" : "\\";
    out.append(written);
    lexer.Feed(written);
    piece.remove_prefix(backslash + 1);
  }
}

// The first piece of value that may not stand inside [...]: the closing bracket, and what
// would turn an array index into code of its own (parentheses, quotes, ";", comment starts).
std::optional<std::string_view> CodeInBrackets(std::string_view value) {
  static constexpr std::string_view kRefused[] = {"]", "(", ")", "'", "\"", "`", ";", "--", "/*"};
  std::optional<std::string_view> first;
  std::size_t firstAt = std::string_view::npos;
  for (std::string_view piece : kRefused) {
    const std::size_t at = value.find(piece);
    if (at < firstAt) {
      firstAt = at;
      first = piece;
    }
  }
  return first;
}

// The text of argument as a Param reference uses it: its ToText, except that strings keep every
// byte, so that a zero byte inside one reaches the refusal instead of cutting the value short.
std::string ArgumentText(const TVarRec& argument) {
  switch (argument.Kind()) {
    case TVarKind::String:
      return argument.AsString();
    case TVarKind::WideString:
      return runtime::Utf16ToAnsi(argument.AsWideString());
    default:
      return argument.ToText();
  }
}

[[noreturn]] void Refuse(std::string_view reason) {
  throw XQException(0, "Placeholder value refused: " + std::string(reason) + ".");
}

// The expansion of one statement: the arguments' texts and nested expansions, each made once.
class TExpansion {
 public:
  TExpansion(TArgs args, TSQLDialect dialect) : Args_(args), Dialect_(dialect) {
    if (args.size() > Inline_.size()) Overflow_.resize(args.size() - Inline_.size());
  }

  std::string Statement(std::string_view sql) {
    const std::string_view text = common::TrimmedView(sql);
    std::string out;
    out.reserve(text.size());
    TSQLLexer lexer(Dialect_);
    const auto append = [&](std::string_view piece) { AppendTemplate(out, lexer, piece); };
    std::string value;  // one block's value; its buffer serves every block
    ForEachBlock(
        text,
        [&](std::string_view before, std::string_view inner, std::string_view after) {
          append(before);
          value.clear();
          int height = 0;
          AppendBlockValue(value, inner, 0, height, false);
          if (lexer.Context() == TSQLContext::SingleQuoted && HoldsBackslash(value) &&
              lexer.LiteralConvertible()) {
            ConvertLiteral(out, lexer);
          }
          const std::size_t placedAt = out.size();
          AppendPlaced(out, value, lexer, after);
          lexer.Feed(std::string_view(out).substr(placedAt));
        },
        append);
    return out;
  }

 private:
  struct TElement {
    std::optional<std::string> Text;      // the element's text, once asked for
    bool HoldsBlocks = false;             // the text holds "#{"
    std::optional<std::string> Expanded;  // its expansion, for a text that holds blocks
    int Height = 0;                       // the nesting levels below it
    bool Expanding = false;
  };

  // Calls block(text before the block, the block's inner text, the text after the block) for
  // each block of text in order, then rest(the text after the last block, or from the empty
  // block on that ends the expansion).
  template <class Block, class Rest>
  static void ForEachBlock(std::string_view text, const Block& block, const Rest& rest) {
    std::int64_t pos = 1;
    std::int64_t start = common::FindNoCase(kBlockStart, text, 1);
    while (start > 0) {
      std::int64_t end = 0;
      const std::string inner = common::ExtractEnclosed(text, '{', '}', end, kQuotes, start);
      if (inner.empty()) break;
      const auto next = static_cast<std::size_t>(end);  // 0-based position after the block
      block(text.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(start - pos)),
            inner, text.substr(std::min(next, text.size())));
      pos = end + 1;
      start = common::FindNoCase(kBlockStart, text, pos);
    }
    rest(text.substr(static_cast<std::size_t>(pos - 1)));
  }

  // Appends the texts of the Param references of inner to value; height receives the deepest
  // nesting of the values used. Inside a value (nested) every piece is charged to the growth
  // bound before it is appended.
  void AppendBlockValue(std::string& value, std::string_view inner, int depth, int& height,
                        bool nested) {
    std::int64_t ref = common::FindNoCase(kParamStart, inner, 1);
    while (ref > 0) {
      std::int64_t end = 0;
      const std::string index = common::ExtractEnclosed(inner, '[', ']', end, kQuotes, ref);
      if (index.empty()) break;
      if (const auto element = ParseIndex(index, Args_.size())) {
        const std::string& piece = ElementValue(*element, depth, height);
        if (nested) ChargeGrowth(piece.size());
        value += piece;
      }
      ref = common::FindNoCase(kParamStart, inner, end);
    }
  }

  TElement& Element(std::size_t index) {
    TElement& element = index < Inline_.size() ? Inline_[index] : Overflow_[index - Inline_.size()];
    if (!element.Text) {
      element.Text = ArgumentText(Args_[index]);
      element.HoldsBlocks = common::FindNoCase(kBlockStart, *element.Text, 1) > 0;
    }
    return element;
  }

  // The value of element index as a block uses it: its text, expanded when it holds blocks.
  const std::string& ElementValue(std::size_t index, int depth, int& height) {
    TElement& element = Element(index);
    const std::string& text = *element.Text;
    if (!element.HoldsBlocks) return text;
    if (!element.Expanded) {
      // A value that reaches itself again nests without end.
      if (element.Expanding || depth >= kMaxPlaceholderNesting) NestingTooDeep();
      element.Expanding = true;
      int below = 0;
      std::string expanded = NestedText(text, depth + 1, below);
      element.Expanding = false;
      element.Height = below + 1;
      element.Expanded = std::move(expanded);
    }
    if (depth + element.Height > kMaxPlaceholderNesting) NestingTooDeep();
    height = std::max(height, element.Height);
    return *element.Expanded;
  }

  // text with its blocks replaced by their values as they are (a value inside a value is placed
  // when the outermost value is).
  std::string NestedText(std::string_view text, int depth, int& height) {
    std::string out;
    ForEachBlock(
        text,
        [&](std::string_view before, std::string_view inner, std::string_view) {
          ChargeGrowth(before.size());
          out.append(before);
          AppendBlockValue(out, inner, depth, height, true);
        },
        [&](std::string_view rest) {
          ChargeGrowth(rest.size());
          out.append(rest);
        });
    return out;
  }

  // Charges size more bytes of nested expansion to the growth bound, which all nested
  // expansions of the statement share; raises, before the bytes exist, when they would pass it.
  void ChargeGrowth(std::size_t size) {
    if (!GrowthLimit_) {
      std::size_t total = 0;
      for (std::size_t i = 0; i < Args_.size(); ++i) total += Element(i).Text->size();
      GrowthLimit_ = kNestedGrowthFactor * total + kNestedGrowthSlack;
    }
    if (size > *GrowthLimit_ - NestedBytes_) {
      throw XQException(0, "Placeholder expansion exceeds its growth bound of " +
                               std::to_string(*GrowthLimit_) + " bytes.");
    }
    NestedBytes_ += size;
  }

  [[noreturn]] static void NestingTooDeep() {
    throw XQException(0, "Placeholder values nest deeper than " +
                             std::to_string(kMaxPlaceholderNesting) + " levels.");
  }

  // Appends value to out as SQL that can only be a value where lexer stands (lexer has read
  // out); after: the template's text after the block.
  static void AppendPlaced(std::string& out, std::string_view value, const TSQLLexer& lexer,
                           std::string_view after) {
    const char next = after.empty() ? '\0' : after.front();
    const bool postgres = lexer.Dialect() == TSQLDialect::PostgreSQL;
    if (value.find('\0') != std::string_view::npos) Refuse("it holds a zero byte");
    switch (lexer.Context()) {
      case TSQLContext::SingleQuoted:
        // On PostgreSQL the literals that can take an "E" have become E'...' ones for a value
        // with a backslash (Statement); in the others a backslash's reading depends on the
        // session's standard_conforming_strings.
        if (postgres && HoldsBackslash(value)) {
          Refuse("it holds a backslash inside a '...' literal that follows a word");
        }
        AppendDoubled(out, value, '\'');
        return;
      case TSQLContext::EscapeQuoted:
        // The template's backslash would escape the value's first byte.
        if (!value.empty() && lexer.AfterBackslash()) {
          Refuse("it would follow a backslash inside E'...'");
        }
        AppendEscaped(out, value);
        return;
      case TSQLContext::UnicodeQuoted:
        AppendEscaped(out, value);
        return;
      case TSQLContext::DollarQuoted:
        if (EndsDollarQuote(value, lexer, after)) {
          Refuse("it would end the dollar quote it stands in");
        }
        out.append(value);
        return;
      case TSQLContext::DoubleQuoted:
        AppendDoubled(out, value, '"');
        return;
      case TSQLContext::BackQuoted:
        if (value.find('`') != std::string_view::npos) Refuse("it holds \"`\" inside `...`");
        out.append(value);
        return;
      case TSQLContext::Bracketed:
        // An identifier where brackets quote names; an array index where they do not, so
        // nothing that could make code of it there (a call, a subquery, a literal, the end of
        // the statement, a comment) is let in.
        if (const std::optional<std::string_view> piece = CodeInBrackets(value)) {
          Refuse("it holds \"" + std::string(*piece) + "\" inside [...]");
        }
        out.append(value);
        return;
      case TSQLContext::LineComment:
        if (value.find('\n') != std::string_view::npos) {
          Refuse("it holds a line feed inside a -- comment");
        }
        if (postgres && value.find('\r') != std::string_view::npos) {
          Refuse("it holds a carriage return inside a -- comment");
        }
        out.append(value);
        return;
      case TSQLContext::BlockComment:
        if (!value.empty() &&
            (value.find("*/") != std::string_view::npos ||
             (lexer.AfterStar() && value.front() == '/') || (value.back() == '*' && next == '/'))) {
          Refuse("it would end the /* */ comment it stands in");
        }
        // Where comments nest, an opened one would carry the comment past its own end.
        if (!value.empty() && (value.find("/*") != std::string_view::npos ||
                               (lexer.AfterCommentSlash() && value.front() == '*') ||
                               (value.back() == '/' && next == '*'))) {
          Refuse("it would open a comment inside the /* */ comment it stands in");
        }
        out.append(value);
        return;
      case TSQLContext::Code:
        break;
    }
    if (value.empty()) {
      // Nothing, unless the bytes around the block would then start a comment.
      if ((lexer.AfterDash() && next == '-') || (lexer.AfterSlash() && next == '*')) out += ' ';
      return;
    }
    // After a pending "$" a value would make a parameter or a dollar quote of it.
    if (lexer.AfterDollar()) out += ' ';
    if (!IsSQLNumber(value)) {
      // A quote right after a word would make a literal of another kind (E'...', X'...').
      if (lexer.AfterWordByte()) out += ' ';
      if (postgres && HoldsBackslash(value)) {
        // E'...' reads backslashes alike whatever standard_conforming_strings says.
        out += "E'";
        AppendEscaped(out, value);
      } else {
        out += '\'';
        AppendDoubled(out, value, '\'');
      }
      out += '\'';
      return;
    }
    // A negative number right after a "-" would start a comment.
    if (value.front() == '-' && lexer.AfterDash()) out += ' ';
    out.append(value);
  }

  TArgs Args_;
  TSQLDialect Dialect_;
  // The elements' state, in place for the first few (most statements have no more).
  std::array<TElement, 4> Inline_;
  std::vector<TElement> Overflow_;
  std::optional<std::size_t> GrowthLimit_;
  std::size_t NestedBytes_ = 0;  // the bytes charged to GrowthLimit_ so far; never above it
};

}  // namespace

std::string ExpandTemplate(std::string_view sql, TArgs args, TSQLDialect dialect) {
  return TExpansion(args, dialect).Statement(sql);
}

}  // namespace tamsora::services
