// TSQLStatementSplitter: cuts SQL text, fed piece by piece, into the statements that the engine
// of its dialect would run one after the other. A statement ends at a ";" in code (never in a
// literal, a quoted identifier or a comment, as TSQLLexer reads them), except where the engine
// reads on: SQLite's CREATE [TEMP] TRIGGER, whose body's statements end in ";" up to "; END;"
// (the engine's own completeness rule, EXPLAIN before it included), and in PostgreSQL a ";"
// inside parentheses or in the BEGIN ATOMIC ... END body of CREATE [OR REPLACE] FUNCTION or
// PROCEDURE (BEGIN and CASE open, END closes). Text holding nothing but blanks and comments is
// no statement. A plain value; one user at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/sql_lexer.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::runtime {

class TSQLStatementSplitter {
 public:
  explicit TSQLStatementSplitter(TSQLDialect dialect) : Lexer_(dialect) {}

  // Reads text on from where the earlier pieces left off; the statements it completes wait for
  // TakeStatement. Throws std::bad_alloc only.
  void Feed(std::string_view text);
  // The oldest completed statement not yet taken: its text from its first byte of code up to
  // (without) the ";" that ends it. Nothing when none waits.
  [[nodiscard]] std::optional<std::string> TakeStatement();
  // True while a statement has begun (code was fed after the last end) and has not ended.
  [[nodiscard]] bool InStatement() const noexcept { return HasCode_; }
  // The bytes of the statement begun and not ended, as fed so far (none before its code).
  [[nodiscard]] std::size_t PendingBytes() const noexcept { return Current_.size(); }
  // Ends the text: a statement begun and not ended by a ";" becomes the last one to take.
  void Finish();

 private:
  // The words and signs the engine's completeness rule tells apart (";" is read on its own).
  enum class TToken : std::uint8_t { Other, Explain, Create, Temp, Trigger, End };
  // The states of that rule.
  enum class TState : std::uint8_t { Start, Normal, Explain, Create, Trigger, Semi, End };

  void Step(char c);
  // Reads c on (Step, before the blanks before a statement are let go).
  void StepInto(char c);
  // The word of code being read has ended: it is read as a token.
  void EndWord();
  void Word(const std::string& word);
  void Token(TToken token);
  // A ";" in code: the end of the statement unless the rules read on.
  void Semicolon();
  // The statement ends: it waits for TakeStatement, and the next one begins.
  void Complete();
  // The statement's code begins at the byte at of Current_ unless it began earlier.
  void MarkCode(std::size_t at);

  TSQLLexer Lexer_;
  std::deque<std::string> Completed_;
  std::string Current_;
  std::size_t Start_ = 0;  // where the statement's code begins in Current_
  bool HasCode_ = false;
  std::string Word_;  // the word of code being read, upper-cased (long words cut short)
  bool LongWord_ = false;
  TState State_ = TState::Start;
  // PostgreSQL: open parentheses, and the routine's open BEGIN/CASE blocks.
  std::int64_t Parens_ = 0;
  std::int64_t Blocks_ = 0;
  std::array<std::string, 4> Leading_;  // the statement's first words (they tell a routine)
  std::size_t Words_ = 0;
};

}  // namespace tamsora::runtime
