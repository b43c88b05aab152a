// TSQLLexer: follows the lexical context of SQL text that is fed to it piece by piece: ordinary
// code, a '...' literal, a "..." or `...` identifier (each with its doubled-quote escape), a
// [...] identifier, a -- line comment (to a line feed) or a /* */ block comment, the way SQLite's
// tokenizer reads them. The placeholder expansion feeds it the statement it builds, so that it
// knows where each value lands. A plain value; one user at a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace tamsora::services {

// Where the next byte of the text falls.
enum class TSQLContext : std::uint8_t {
  Code,
  SingleQuoted,  // inside '...'
  DoubleQuoted,  // inside "..."
  BackQuoted,    // inside `...`
  Bracketed,     // inside [...]
  LineComment,   // after --, up to the next line feed
  BlockComment,  // inside /* */
};

class TSQLLexer {
 public:
  // Reads text on from the state the earlier pieces left.
  void Feed(std::string_view text) noexcept;

  // The context of the next byte. A quote that closes its stretch unless the next byte doubles
  // it counts as Code: whatever follows decides, and SQLite reads it the same way.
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

 private:
  enum class TState : std::uint8_t {
    Code,
    CodeDash,
    CodeSlash,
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
  };
  void Step(char c) noexcept;

  TState State_ = TState::Code;
};

}  // namespace tamsora::services
