/*
 * A state machine that takes one step per byte and keeps nothing but its current state, so a token
 * may be split between two Feed calls. A dash, a slash or a quote that may be doubled leaves a
 * pending state, which the next byte settles. Context then reduces the detailed states to the
 * place where the next byte falls.
 */
#include "services/sql_lexer.h"

namespace tamsora::services {

void TSQLLexer::Feed(std::string_view text) noexcept {
  for (const char c : text) Step(c);
}

void TSQLLexer::Step(char c) noexcept {
  switch (State_) {
    case TState::CodeDash:
      if (c == '-') {
        State_ = TState::Line;
        return;
      }
      break;
    case TState::CodeSlash:
      if (c == '*') {
        State_ = TState::Block;
        return;
      }
      break;
    case TState::Single:
      if (c == '\'') State_ = TState::SingleEnd;
      return;
    // In 'it''s' the second quote leads here and the third goes back to Single, so the literal
    // continues. After any other byte the literal is over, and that byte is read as code below.
    case TState::SingleEnd:
      if (c == '\'') {
        State_ = TState::Single;
        return;
      }
      break;
    case TState::Double:
      if (c == '"') State_ = TState::DoubleEnd;
      return;
    case TState::DoubleEnd:
      if (c == '"') {
        State_ = TState::Double;
        return;
      }
      break;
    case TState::Back:
      if (c == '`') State_ = TState::BackEnd;
      return;
    case TState::BackEnd:
      if (c == '`') {
        State_ = TState::Back;
        return;
      }
      break;
    // A bracket has no doubled escape: the first ] ends the identifier.
    case TState::Bracket:
      if (c == ']') State_ = TState::Code;
      return;
    case TState::Line:
      if (c == '\n') State_ = TState::Code;
      return;
    case TState::Block:
    case TState::BlockSlash:
      State_ = c == '*' ? TState::BlockStar : (c == '/' ? TState::BlockSlash : TState::Block);
      return;
    case TState::BlockStar:
      State_ = c == '/' ? TState::Code : (c == '*' ? TState::BlockStar : TState::Block);
      return;
    case TState::Code:
      break;
  }
  // Code, or a byte that ended a pending state: read it as code.
  switch (c) {
    // The byte that settled a pending state is not used up yet: in "-'x'" the quote after the dash
    // must still open a literal.
    case '\'':
      State_ = TState::Single;
      break;
    case '"':
      State_ = TState::Double;
      break;
    case '`':
      State_ = TState::Back;
      break;
    case '[':
      State_ = TState::Bracket;
      break;
    case '-':
      State_ = TState::CodeDash;
      break;
    case '/':
      State_ = TState::CodeSlash;
      break;
    default:
      State_ = TState::Code;
      break;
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
      return TSQLContext::LineComment;
    case TState::Block:
    case TState::BlockStar:
    case TState::BlockSlash:
      return TSQLContext::BlockComment;
    // CodeDash, CodeSlash and the three End states land here with Code.
    default:
      return TSQLContext::Code;
  }
}

}  // namespace tamsora::services
