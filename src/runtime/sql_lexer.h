// TSQLLexer: follows the lexical context of SQL text that is fed to it piece by piece, the way
// the engine of its dialect reads it. SQLite: ordinary code, a '...' literal, a "..." or `...`
// identifier (each with its doubled-quote escape), a [...] identifier, a -- line comment (to a
// line feed) or a /* */ block comment. PostgreSQL: code, '...' literals (read with
// standard_conforming_strings on), E'...' literals with backslash escapes (also where a '...'
// continues one across a line break), U&'...' literals, dollar quotes $$...$$ and $tag$...$tag$,
// "..." identifiers, -- comments to a line feed or carriage return and /* */ comments that nest;
// ` and [ are code there. The placeholder expansion feeds it the statement it builds, so that it
// knows where each value lands, and may turn a '...' literal it is inside into an E'...' one
// (ConvertLiteral). A plain value (copyable); one user at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tamsora/sql_dialect.h"

namespace tamsora::runtime {

// Where the next byte of the text falls.
enum class TSQLContext : std::uint8_t {
  Code,
  SingleQuoted,   // inside '...'
  DoubleQuoted,   // inside "..."
  BackQuoted,     // inside `...` (SQLite)
  Bracketed,      // inside [...] (SQLite)
  LineComment,    // after --, up to the comment's end
  BlockComment,   // inside /* */
  EscapeQuoted,   // inside E'...' (PostgreSQL)
  UnicodeQuoted,  // inside U&'...' (PostgreSQL)
  DollarQuoted,   // inside $tag$...$tag$ (PostgreSQL)
};

class TSQLLexer {
 public:
  explicit TSQLLexer(TSQLDialect dialect = TSQLDialect::SQLite) : Dialect_(dialect) {}

  TSQLDialect Dialect() const noexcept { return Dialect_; }

  // Reads text on from the state the earlier pieces left. Throws std::bad_alloc only (a dollar
  // quote's tag is kept).
  void Feed(std::string_view text);

  // The context of the next byte. A quote that closes its stretch unless the next byte doubles
  // it counts as Code: whatever follows decides, and the engine reads it the same way.
  TSQLContext Context() const noexcept;
  // The last byte was a "-" in code: a "-" next would start a line comment.
  bool AfterDash() const noexcept { return State_ == TState::CodeDash; }
  // The last byte was a "/" in code: a "*" next would start a block comment.
  bool AfterSlash() const noexcept { return State_ == TState::CodeSlash; }
  // The last byte was a "*" in a block comment: a "/" next would end it.
  bool AfterStar() const noexcept { return State_ == TState::BlockStar; }
  // The last byte was a "/" in a block comment: a "*" next would open a nested comment where
  // block comments nest (PostgreSQL reads them so; SQLite does not).
  bool AfterCommentSlash() const noexcept { return State_ == TState::BlockSlash; }
  // Inside E'...', the last byte was a backslash that escapes the next one.
  bool AfterBackslash() const noexcept { return State_ == TState::EscapeBackslash; }
  // In code, the last byte belongs to a word (a letter, digit, "_", "$" or a byte from 0x80): a
  // quote next would join it (E'...', X'...'), a digit would lengthen it.
  bool AfterWordByte() const noexcept;
  // In code, a "$" (perhaps with tag bytes) is pending (PostgreSQL): the next byte may make a
  // dollar quote's opening delimiter or a parameter ($1) of it.
  bool AfterDollar() const noexcept { return State_ == TState::DollarTag; }
  // Inside a dollar quote: its closing delimiter ("$tag$") and how many of its first bytes the
  // text read last has matched (0 when the last byte does not begin it).
  std::string_view DollarDelimiter() const noexcept { return Delimiter_; }
  std::size_t DollarMatched() const noexcept { return Matched_; }

  // Inside a '...' literal (PostgreSQL, SingleQuoted): the position in the text fed of the quote
  // that opened it (of its first part, where it continues one across a line break), and whether
  // that quote stands on its own (not right after a word, as in N'...' or date'...'), so that an
  // "E" may go before it.
  std::size_t LiteralStart() const noexcept { return LiteralStart_; }
  bool LiteralConvertible() const noexcept { return Convertible_; }
  // Reads the '...' literal it is inside as an E'...' one, as if an "E" had been fed before its
  // opening quote (the caller inserts it there). Precondition: Context() is SingleQuoted,
  // LiteralConvertible(), and the literal has held no backslash.
  void ConvertLiteral() noexcept;
  // Inside E'...': the literal was a '...' one that ConvertLiteral turned (its backslashes are
  // the template's doubled ones, not escapes of its own).
  bool LiteralConverted() const noexcept { return Converted_; }

 private:
  enum class TState : std::uint8_t {
    Code,
    CodeDash,
    CodeSlash,
    CodeUnicodePrefix,  // "U&" in code (PostgreSQL): a quote next opens U&'...'
    Single,
    SingleEnd,  // a quote inside '...': the end, unless another quote follows
    Double,
    DoubleEnd,
    Back,
    BackEnd,
    Bracket,
    Line,
    Block,
    BlockStar,
    BlockSlash,
    Escape,           // inside E'...'
    EscapeBackslash,  // after a backslash inside E'...'
    EscapeEnd,        // a quote inside E'...': the end, unless another quote follows
    // After a literal (PostgreSQL): blanks and -- comments with a line break among them, after
    // which a quote continues the literal (the server joins such literals into one, read as
    // their first part is); GapOf_ is the state that such a quote returns to.
    Gap,         // blanks, no line break yet
    GapLine,     // a line break seen
    GapDash,     // and a "-"
    GapComment,  // inside a -- comment there
    Unicode,
    UnicodeEnd,
    DollarTag,  // "$" and tag bytes in code
    Dollar,     // inside a dollar quote
  };
  // Where a word of code began: how the engine may read a quote right after it.
  enum class TWord : std::uint8_t { None, Identifier, Number };

  void Step(char c);
  // Inside a stretch that quote closes: a quote moves to end (the next byte decides).
  void InStretch(char c, char quote, TState end) noexcept;
  // The byte expected moves to next (after a closing quote: another one is a doubled quote,
  // back inside); false for any other byte.
  bool MovesOn(char c, char expected, TState next) noexcept;
  // Reads the bytes of text from at on while they leave the state Code (plain bytes and words);
  // returns where it stopped.
  std::size_t ReadCodeRun(std::string_view text, std::size_t at) noexcept;
  // c, a letter or (digit) a digit, goes on with the current word or begins one.
  void ReadWordByte(char c, bool digit) noexcept;
  // c read as code (also a byte that ended a pending state).
  void StepCode(char c);
  bool Postgres() const noexcept { return Dialect_ == TSQLDialect::PostgreSQL; }
  // word, the word just read, is the one letter letter (either case).
  bool WordIsLetter(TWord word, char letter) const noexcept;

  TSQLDialect Dialect_;
  TState State_ = TState::Code;
  TWord Word_ = TWord::None;
  std::size_t WordLength_ = 0;
  char WordFirst_ = 0;
  int CommentDepth_ = 0;   // open /* */ comments (more than one only where they nest)
  std::string Delimiter_;  // DollarTag: "$" and the tag so far; Dollar: the closing delimiter
  std::size_t Matched_ = 0;
  TState GapOf_ = TState::Escape;
  std::size_t Fed_ = 0;  // the bytes fed so far (during Step: the position of the byte)
  std::size_t LiteralStart_ = 0;
  bool Convertible_ = false;
  bool Converted_ = false;
};

}  // namespace tamsora::runtime
