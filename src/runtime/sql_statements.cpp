#include "runtime/sql_statements.h"

#include <utility>

#include "runtime/ascii_case.h"

namespace tamsora::runtime {

namespace {

// Longest keyword the rules look at ("TEMPORARY", "PROCEDURE").
constexpr std::size_t kLongestKeyword = 9;

bool IsWordByte(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_' || byte == '$' || byte >= 0x80;
}

bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsComment(TSQLContext context) noexcept {
  return context == TSQLContext::LineComment || context == TSQLContext::BlockComment;
}

}  // namespace

void TSQLStatementSplitter::Feed(std::string_view text) {
  for (const char c : text) Step(c);
}

std::optional<std::string> TSQLStatementSplitter::TakeStatement() {
  if (Completed_.empty()) return std::nullopt;
  std::string statement = std::move(Completed_.front());
  Completed_.pop_front();
  return statement;
}

void TSQLStatementSplitter::Finish() {
  EndWord();
  if (HasCode_) Complete();
  Current_.clear();
}

void TSQLStatementSplitter::MarkCode(std::size_t at) {
  if (HasCode_) return;
  HasCode_ = true;
  Start_ = at;
}

void TSQLStatementSplitter::Step(char c) {
  StepInto(c);
  // Blanks and comments before a statement are not kept: nothing but code is ever cut out, and
  // text without code holds no memory (a "-" or "/" that may begin code stays).
  if (!HasCode_ && !Lexer_.AfterDash() && !Lexer_.AfterSlash()) Current_.clear();
}

void TSQLStatementSplitter::StepInto(char c) {
  const bool pendingDash = Lexer_.AfterDash();
  const bool pendingSlash = Lexer_.AfterSlash();
  const TSQLContext before = Lexer_.Context();
  Lexer_.Feed(std::string_view(&c, 1));
  const TSQLContext after = Lexer_.Context();
  Current_ += c;
  const std::size_t at = Current_.size() - 1;
  if ((pendingDash || pendingSlash) && !IsComment(after)) {
    // The "-" or "/" before c began no comment: it was code of its own.
    MarkCode(at - 1);
    EndWord();
    Token(TToken::Other);
  }
  if (before != TSQLContext::Code) return;  // inside a literal, identifier or comment
  if (after == TSQLContext::Code && IsWordByte(c)) {
    MarkCode(at);
    if (Word_.size() < kLongestKeyword) {
      Word_ += AsciiUpper(c);
    } else {
      LongWord_ = true;
    }
    return;
  }
  EndWord();
  if (after != TSQLContext::Code) {
    if (IsComment(after)) return;  // a comment reads as a blank
    MarkCode(at);                  // a literal or quoted identifier begins
    Token(TToken::Other);
    return;
  }
  if (c == ';') {
    Semicolon();
  } else if (IsBlank(c) || Lexer_.AfterDash() || Lexer_.AfterSlash()) {
    // A blank; or a "-" or "/" that may begin a comment, decided by the next byte.
  } else {
    MarkCode(at);
    if (Lexer_.Dialect() == TSQLDialect::PostgreSQL) {
      if (c == '(') ++Parens_;
      if (c == ')' && Parens_ > 0) --Parens_;
    }
    Token(TToken::Other);
  }
}

void TSQLStatementSplitter::EndWord() {
  if (Word_.empty()) return;
  std::string word = std::move(Word_);
  Word_.clear();
  if (LongWord_) {
    LongWord_ = false;
    word.clear();  // no keyword of the rules
  }
  Word(word);
}

void TSQLStatementSplitter::Word(const std::string& word) {
  if (Lexer_.Dialect() == TSQLDialect::PostgreSQL) {
    if (Words_ < Leading_.size()) Leading_[Words_++] = word;
    if (Words_ == 1 && word != "CREATE") Words_ = Leading_.size();  // no routine
    if (word == "BEGIN" || word == "CASE") {
      const bool routine =
          Leading_[0] == "CREATE" && (Leading_[1] == "FUNCTION" || Leading_[1] == "PROCEDURE" ||
                                      (Leading_[1] == "OR" && Leading_[2] == "REPLACE" &&
                                       (Leading_[3] == "FUNCTION" || Leading_[3] == "PROCEDURE")));
      if (routine) ++Blocks_;
    } else if (word == "END" && Blocks_ > 0) {
      --Blocks_;
    }
    return;
  }
  if (word == "EXPLAIN") {
    Token(TToken::Explain);
  } else if (word == "CREATE") {
    Token(TToken::Create);
  } else if (word == "TEMP" || word == "TEMPORARY") {
    Token(TToken::Temp);
  } else if (word == "TRIGGER") {
    Token(TToken::Trigger);
  } else if (word == "END") {
    Token(TToken::End);
  } else {
    Token(TToken::Other);
  }
}

void TSQLStatementSplitter::Token(TToken token) {
  if (Lexer_.Dialect() == TSQLDialect::PostgreSQL) return;  // PostgreSQL counts blocks instead
  // The engine's completeness automaton: a statement ends where a ";" leads back to Start.
  using S = TState;
  using T = TToken;
  switch (State_) {
    case S::Start:
      State_ = token == T::Explain ? S::Explain : token == T::Create ? S::Create : S::Normal;
      break;
    case S::Normal:
      break;
    case S::Explain:
      State_ = token == T::Create ? S::Create : S::Normal;
      if (token == T::Other) State_ = S::Explain;
      break;
    case S::Create:
      State_ = token == T::Temp ? S::Create : token == T::Trigger ? S::Trigger : S::Normal;
      break;
    case S::Trigger:
      break;
    case S::Semi:
      State_ = token == T::End ? S::End : S::Trigger;
      break;
    case S::End:
      State_ = S::Trigger;
      break;
  }
}

void TSQLStatementSplitter::Semicolon() {
  if (!HasCode_) {
    Current_.clear();  // an empty statement
    return;
  }
  if (Lexer_.Dialect() == TSQLDialect::PostgreSQL) {
    if (Parens_ == 0 && Blocks_ == 0) Complete();
    return;
  }
  switch (State_) {
    case TState::Trigger:
    case TState::Semi:
      State_ = TState::Semi;
      return;
    default:
      Complete();
  }
}

void TSQLStatementSplitter::Complete() {
  std::string statement = Current_.substr(Start_);
  if (!statement.empty() && statement.back() == ';') statement.pop_back();
  Completed_.push_back(std::move(statement));
  Current_.clear();
  Start_ = 0;
  HasCode_ = false;
  State_ = TState::Start;
  Parens_ = 0;
  Blocks_ = 0;
  Leading_ = {};
  Words_ = 0;
}

}  // namespace tamsora::runtime
