#include "runtime/sql_lexer.h"

#include <algorithm>
#include <array>

namespace tamsora::runtime {

namespace {

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }
// A byte that may begin a word, and one that may go on with it.
constexpr bool IsWordStart(char c) { return IsLetter(c) || c == '_' || IsHighByte(c); }
// The blanks of PostgreSQL's lexer, and its line breaks.
constexpr bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }
constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || IsLineBreak(c);
}

// How a byte read as code bears on the lexer: a plain byte ends a word, a letter (or "_", or a
// byte from 0x80) or a digit makes one, and a special byte takes StepCode.
enum class TByteClass : std::uint8_t { Plain, Letter, Digit, Special };

constexpr std::array<TByteClass, 256> kByteClasses = [] {
  std::array<TByteClass, 256> classes{};
  for (std::size_t c = 0; c < classes.size(); ++c) {
    const char byte = static_cast<char>(c);
    classes[c] = IsWordStart(byte) ? TByteClass::Letter
                 : IsDigit(byte)   ? TByteClass::Digit
                                   : TByteClass::Plain;
  }
  for (const char special : std::string_view("'\"-/$&[`")) {
    classes[static_cast<unsigned char>(special)] = TByteClass::Special;
  }
  return classes;
}();

TByteClass ClassOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

}  // namespace

void TSQLLexer::Feed(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs that change nothing but words, or stay inside '...', are read at once.
    if (State_ == TState::Code) {
      at = ReadCodeRun(text, at);
    } else if (State_ == TState::Single) {
      const std::size_t quote = std::min(text.find('\'', at), text.size());
      Fed_ += quote - at;
      at = quote;
    }
    if (at == text.size()) return;
    Step(text[at]);
    ++Fed_;
    ++at;
  }
}

std::size_t TSQLLexer::ReadCodeRun(std::string_view text, std::size_t at) noexcept {
  const std::size_t start = at;
  for (; at < text.size(); ++at) {
    const TByteClass kind = ClassOf(text[at]);
    if (kind == TByteClass::Special) break;
    if (kind == TByteClass::Plain) {
      Word_ = TWord::None;
    } else {
      ReadWordByte(text[at], kind == TByteClass::Digit);
    }
  }
  Fed_ += at - start;
  return at;
}

void TSQLLexer::ReadWordByte(char c, bool digit) noexcept {
  if (Word_ == TWord::Identifier || (Word_ == TWord::Number && digit)) {
    ++WordLength_;
    return;
  }
  // A letter after a number begins a word of its own (1E'x' is 1 and E'x').
  Word_ = digit ? TWord::Number : TWord::Identifier;
  WordLength_ = 1;
  WordFirst_ = c;
}

void TSQLLexer::ConvertLiteral() noexcept {
  State_ = TState::Escape;
  Converted_ = true;
  ++Fed_;  // the "E" inserted before the literal
}

bool TSQLLexer::WordIsLetter(TWord word, char letter) const noexcept {
  return word == TWord::Identifier && WordLength_ == 1 && (WordFirst_ | 0x20) == letter;
}

void TSQLLexer::InStretch(char c, char quote, TState end) noexcept {
  if (c == quote) State_ = end;
}

bool TSQLLexer::MovesOn(char c, char expected, TState next) noexcept {
  if (c != expected) return false;
  State_ = next;
  return true;
}

bool TSQLLexer::AfterWordByte() const noexcept {
  return State_ == TState::Code && Word_ != TWord::None;
}

void TSQLLexer::Step(char c) {
  switch (State_) {
    case TState::CodeDash:
      if (MovesOn(c, '-', TState::Line)) return;
      break;
    case TState::CodeSlash:
      if (c == '*') {
        State_ = TState::Block;
        CommentDepth_ = 1;
        return;
      }
      break;
    case TState::CodeUnicodePrefix:
      if (MovesOn(c, '\'', TState::Unicode)) return;
      break;
    case TState::Single:
      InStretch(c, '\'', TState::SingleEnd);
      return;
    case TState::SingleEnd:
      if (MovesOn(c, '\'', TState::Single)) return;
      if (Postgres() && IsBlank(c)) {
        State_ = IsLineBreak(c) ? TState::GapLine : TState::Gap;
        GapOf_ = TState::Single;
        return;
      }
      break;
    case TState::Double:
      InStretch(c, '"', TState::DoubleEnd);
      return;
    case TState::DoubleEnd:
      if (MovesOn(c, '"', TState::Double)) return;
      break;
    case TState::Back:
      InStretch(c, '`', TState::BackEnd);
      return;
    case TState::BackEnd:
      if (MovesOn(c, '`', TState::Back)) return;
      break;
    case TState::Bracket:
      if (c == ']') State_ = TState::Code;
      return;
    case TState::Line:
      if (c == '\n' || (c == '\r' && Postgres())) State_ = TState::Code;
      return;
    case TState::Block:
      State_ = c == '*' ? TState::BlockStar : (c == '/' ? TState::BlockSlash : TState::Block);
      return;
    case TState::BlockSlash:
      if (c == '*' && Postgres()) {
        ++CommentDepth_;  // a nested comment; its "*" ends nothing
        State_ = TState::Block;
        return;
      }
      State_ = c == '*' ? TState::BlockStar : (c == '/' ? TState::BlockSlash : TState::Block);
      return;
    case TState::BlockStar:
      if (c == '/') {
        State_ = --CommentDepth_ > 0 ? TState::Block : TState::Code;
        Word_ = TWord::None;
        return;
      }
      State_ = c == '*' ? TState::BlockStar : TState::Block;
      return;
    case TState::Escape:
      if (c == '\\') State_ = TState::EscapeBackslash;
      if (c == '\'') State_ = TState::EscapeEnd;
      return;
    case TState::EscapeBackslash:
      State_ = TState::Escape;
      return;
    case TState::EscapeEnd:
      if (MovesOn(c, '\'', TState::Escape)) return;
      if (IsBlank(c)) {
        State_ = IsLineBreak(c) ? TState::GapLine : TState::Gap;
        GapOf_ = TState::Escape;
        return;
      }
      break;
    case TState::Gap:
      // The engine continues a literal only across a line break; a comment before it is taken
      // here as if it did, which reads the next quote as a continuation also when the engine
      // does not: a value placed for the continuation is a value under either reading.
      if (IsBlank(c)) {
        if (IsLineBreak(c)) State_ = TState::GapLine;
        return;
      }
      if (MovesOn(c, '-', TState::GapDash)) return;
      break;
    case TState::GapLine:
      if (MovesOn(c, '\'', GapOf_)) return;
      if (IsBlank(c)) return;
      if (MovesOn(c, '-', TState::GapDash)) return;
      break;
    case TState::GapDash:
      if (MovesOn(c, '-', TState::GapComment)) return;
      // The "-" was code.
      State_ = TState::CodeDash;
      Word_ = TWord::None;
      Step(c);
      return;
    case TState::GapComment:
      if (IsLineBreak(c)) State_ = TState::GapLine;
      return;
    case TState::Unicode:
      InStretch(c, '\'', TState::UnicodeEnd);
      return;
    case TState::UnicodeEnd:
      if (MovesOn(c, '\'', TState::Unicode)) return;
      break;
    case TState::DollarTag:
      if (c == '$') {
        Delimiter_ += '$';  // the opening delimiter is the closing one
        Matched_ = 0;
        State_ = TState::Dollar;
        return;
      }
      if (IsWordStart(c) || (IsDigit(c) && Delimiter_.size() > 1)) {
        Delimiter_ += c;
        return;
      }
      // No dollar quote: "$" and digits are a parameter, "$" and a tag a "$" before a word.
      State_ = TState::Code;
      if (Delimiter_.size() > 1) {
        Word_ = TWord::Identifier;
        WordLength_ = Delimiter_.size() - 1;
        WordFirst_ = Delimiter_[1];
      } else {
        Word_ = IsDigit(c) ? TWord::Number : TWord::None;
        WordLength_ = 0;
      }
      break;
    case TState::Dollar:
      if (c == Delimiter_[Matched_]) {
        if (++Matched_ == Delimiter_.size()) {
          State_ = TState::Code;
          Word_ = TWord::None;
          Delimiter_.clear();
          Matched_ = 0;
        }
        return;
      }
      // The tag holds no "$": a "$" that does not go on with the delimiter may begin it anew.
      Matched_ = c == '$' ? 1 : 0;
      return;
    case TState::Code:
      break;
  }
  StepCode(c);
}

void TSQLLexer::StepCode(char c) {
  State_ = TState::Code;
  const TWord word = Word_;
  Word_ = TWord::None;
  switch (c) {
    case '\'':
      if (Postgres() && WordIsLetter(word, 'e')) {
        State_ = TState::Escape;
        Converted_ = false;
        return;
      }
      State_ = TState::Single;
      LiteralStart_ = Fed_;
      Convertible_ = Postgres() && word == TWord::None;
      return;
    case '"':
      State_ = TState::Double;
      return;
    case '-':
      State_ = TState::CodeDash;
      return;
    case '/':
      State_ = TState::CodeSlash;
      return;
    case '`':
      if (!Postgres()) State_ = TState::Back;
      return;
    case '[':
      if (!Postgres()) State_ = TState::Bracket;
      return;
    case '&':
      if (Postgres() && WordIsLetter(word, 'u')) State_ = TState::CodeUnicodePrefix;
      return;
    case '$':
      if (word == TWord::Identifier || !Postgres()) {
        Word_ = word;
        ReadWordByte(c, false);
        return;
      }
      Delimiter_.assign(1, '$');
      State_ = TState::DollarTag;
      return;
    default:
      break;
  }
  // A byte that no case took: it goes on with a word or ends it.
  const TByteClass kind = ClassOf(c);
  if (kind == TByteClass::Letter || kind == TByteClass::Digit) {
    Word_ = word;
    ReadWordByte(c, kind == TByteClass::Digit);
  }
}

TSQLContext TSQLLexer::Context() const noexcept {
  switch (State_) {
    case TState::Single:
      return TSQLContext::SingleQuoted;
    case TState::Double:
      return TSQLContext::DoubleQuoted;
    case TState::Back:
      return TSQLContext::BackQuoted;
    case TState::Bracket:
      return TSQLContext::Bracketed;
    case TState::Line:
    case TState::GapComment:
      return TSQLContext::LineComment;
    case TState::Block:
    case TState::BlockStar:
    case TState::BlockSlash:
      return TSQLContext::BlockComment;
    case TState::Escape:
    case TState::EscapeBackslash:
      return TSQLContext::EscapeQuoted;
    case TState::Unicode:
      return TSQLContext::UnicodeQuoted;
    case TState::Dollar:
      return TSQLContext::DollarQuoted;
    default:
      return TSQLContext::Code;
  }
}

}  // namespace tamsora::runtime
