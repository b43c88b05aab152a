/*
 * Turns filter text into a flat vector of nodes and tests records against it. The constructor runs
 * a recursive-descent parser that looks one token ahead, resolves field names to positions,
 * converts literals to the field's type and appends each node after its children, so the root is
 * known only when parsing ends. Matching starts at that root, follows child indexes and reads
 * field values in place. Positions found in the definitions are used directly on the store, so
 * both must describe the same fields in the same order.
 */
#include "clientdata/filter_expression.h"

#include <cstring>
#include <optional>
#include <utility>

#include "clientdata/field_value.h"
#include "clientdata/value_codec.h"
#include "runtime/ascii_case.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

namespace {

using TOp = TFilterExpression::TOp;

enum class TTokenKind : std::uint8_t { End, Name, Text, Number, Symbol, Open, Close };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Value;       // the name, the unquoted text, the number or the symbol
  bool Bracketed = false;  // a [name], never a keyword
  std::size_t Position = 0;
};

// Bytes from 0x80 up count as letters, so accented names need no brackets. The cast matters
// because plain char may be signed, and such bytes would then compare as negative.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Kinds that may be compared with one another, as doubles. A field of a kind not listed compares
// only with a field of its own kind.
bool IsNumericKind(TStorageKind kind) {
  return kind == TStorageKind::Int16 || kind == TStorageKind::UInt16 ||
         kind == TStorageKind::Int32 || kind == TStorageKind::Int64 ||
         kind == TStorageKind::Double || kind == TStorageKind::Decimal;
}

// Gives the operator that keeps the meaning when the two sides trade places, which is not
// negation: 5 < F becomes F > 5. Equal and NotEqual are symmetric and come back unchanged.
TOp Mirrored(TOp op) {
  switch (op) {
    case TOp::Less:
      return TOp::Greater;
    case TOp::LessEqual:
      return TOp::GreaterEqual;
    case TOp::Greater:
      return TOp::Less;
    case TOp::GreaterEqual:
      return TOp::LessEqual;
    default:
      return op;
  }
}

// Reads a three-way result as the operator's answer. The default branch stands for GreaterEqual,
// so a new comparison operator needs its own case here.
bool Holds(TOp op, int order) {
  switch (op) {
    case TOp::Equal:
      return order == 0;
    case TOp::NotEqual:
      return order != 0;
    case TOp::Less:
      return order < 0;
    case TOp::LessEqual:
      return order <= 0;
    case TOp::Greater:
      return order > 0;
    default:
      return order >= 0;
  }
}

// % and _ wildcard match over units read by at(i); fold folds one unit for case.
template <class TUnitAt, class TFold>
bool LikeMatch(std::size_t textUnits, TUnitAt textAt, std::size_t patternUnits, TUnitAt patternAt,
               TFold fold) {
  std::size_t t = 0;
  std::size_t p = 0;
  // SIZE_MAX means no % has been met yet, so a mismatch is final.
  std::size_t starP = SIZE_MAX;
  std::size_t starT = 0;
  while (t < textUnits) {
    // Tested before the unit comparison, so that a % in the pattern stays a wildcard even where
    // the text holds a % too. It first tries to match an empty run.
    if (p < patternUnits && patternAt(p) == '%') {
      starP = p++;
      starT = t;
    } else if (p < patternUnits && (patternAt(p) == '_' || fold(patternAt(p)) == fold(textAt(t)))) {
      ++p;
      ++t;
    } else if (starP != SIZE_MAX) {
      // On a mismatch the latest % takes one more unit and matching resumes behind it; earlier
      // ones need no retry, as they already matched at the earliest place. With text abcb and
      // pattern %b, the b first matches at offset 1, the pattern then ends too soon, and the
      // retries reach offset 3, where both end together.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < patternUnits && patternAt(p) == '%') ++p;
  // Only trailing % signs may be left over, since they match an empty run. An empty pattern
  // therefore matches only empty text.
  return p == patternUnits;
}

// Both sides must be in the form of kind. A _ stands for one stored unit: one byte of 8-bit text,
// or one UTF-16 unit, so a surrogate pair takes two.
bool Like(TStorageKind kind, std::string_view text, std::string_view pattern, bool fold) {
  if (kind == TStorageKind::Wide) {
    const auto unit = [](std::string_view bytes) {
      return [bytes](std::size_t i) {
        char16_t c = 0;
        // Copied byte by byte because a view of bytes promises no alignment for char16_t.
        std::memcpy(&c, bytes.data() + i * 2, sizeof c);
        return static_cast<std::uint32_t>(c);
      };
    };
    const auto foldUnit = [fold](std::uint32_t c) {
      return fold ? static_cast<std::uint32_t>(FoldWide(static_cast<char16_t>(c))) : c;
    };
    return LikeMatch(text.size() / 2, unit(text), pattern.size() / 2, unit(pattern), foldUnit);
  }
  const auto unit = [](std::string_view bytes) {
    // Going through unsigned char keeps units within 0 to 255; a negative char would widen to a
    // huge index into the case table.
    return [bytes](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
  };
  const auto foldUnit = [fold](std::uint32_t c) {
    return fold ? static_cast<std::uint32_t>(runtime::AsciiUpperTable[c]) : c;
  };
  return LikeMatch(text.size(), unit(text), pattern.size(), unit(pattern), foldUnit);
}

}  // namespace

// Each grammar method starts with Token_ on its first token and leaves it on the first token after
// its part; those that build nodes return a node index. The parser refers to the caller's
// definitions, text and node vector, so it must not outlive them.
class TFilterExpression::TParser {
 public:
  TParser(const std::vector<TFieldDef>& defs, std::string_view text, std::vector<TNode>& nodes)
      : Defs_(defs), Text_(text), Nodes_(nodes) {
    Advance();
  }

  std::size_t Parse() {
    const std::size_t root = Condition(0);
    // Catches what no rule consumed, such as the stray parenthesis in "A = 1 )".
    if (Token_.Kind != TTokenKind::End) Fail("unexpected '" + Token_.Value + "'");
    return root;
  }

 private:
  struct TOperand {
    bool IsField = false;
    std::size_t Field = 0;
    Variant Literal;
    // Kept because Token_ has moved on by the time a bad operand or a failed conversion is
    // reported.
    std::size_t Position = 0;
  };

  [[noreturn]] void Fail(const std::string& what) const { FailAt(what, Token_.Position); }
  [[noreturn]] static void FailAt(const std::string& what, std::size_t position) {
    throw XQException("Filter expression: " + what + " at position " +
                      std::to_string(position + 1));
  }

  // Bracketed names are excluded, so a field called Not or Like can still be written as [Not] or
  // [Like].
  [[nodiscard]] bool IsKeyword(std::string_view word) const {
    return Token_.Kind == TTokenKind::Name && !Token_.Bracketed &&
           runtime::SameTextAscii(Token_.Value, word);
  }

  void Advance() {
    while (At_ < Text_.size() &&
           (Text_[At_] == ' ' || Text_[At_] == '\t' || Text_[At_] == '\r' || Text_[At_] == '\n')) {
      ++At_;
    }
    Token_ = TToken{};
    // Set before scanning, so a fault inside a token is reported at its start: unterminated text
    // points at its opening quote.
    Token_.Position = At_;
    if (At_ == Text_.size()) return;
    const char c = Text_[At_];
    if (c == '(' || c == ')') {
      Token_.Kind = c == '(' ? TTokenKind::Open : TTokenKind::Close;
      Token_.Value = std::string(1, c);
      ++At_;
    } else if (c == '\'') {
      Token_.Kind = TTokenKind::Text;
      for (++At_;; ++At_) {
        if (At_ == Text_.size()) Fail("unterminated text");
        if (Text_[At_] == '\'') {
          // A doubled quote adds one quote and goes on, so 'it''s' yields it's; the loop's own
          // increment steps over the second one.
          if (At_ + 1 < Text_.size() && Text_[At_ + 1] == '\'') {
            Token_.Value += '\'';
            ++At_;
            continue;
          }
          ++At_;
          break;
        }
        Token_.Value += Text_[At_];
      }
    } else if (c == '[') {
      const std::size_t end = Text_.find(']', At_);
      if (end == std::string_view::npos) Fail("unterminated field name");
      Token_.Kind = TTokenKind::Name;
      Token_.Bracketed = true;
      Token_.Value = std::string(Text_.substr(At_ + 1, end - At_ - 1));
      At_ = end + 1;
    } else if (IsNameStart(c)) {
      const std::size_t start = At_;
      while (At_ < Text_.size() && (IsNameStart(Text_[At_]) || IsDigit(Text_[At_]))) ++At_;
      Token_.Kind = TTokenKind::Name;
      Token_.Value = std::string(Text_.substr(start, At_ - start));
    } else if (IsDigit(c) || ((c == '-' || c == '.') && At_ + 1 < Text_.size() &&
                              (IsDigit(Text_[At_ + 1]) || Text_[At_ + 1] == '.'))) {
      const std::size_t start = At_++;
      // A sign is taken only right after e or E, so 1e-5 is one token while 1-5 stops before the
      // minus. The scan also accepts runs such as 1.2.3 and leaves the verdict to Operand.
      while (At_ < Text_.size() &&
             (IsDigit(Text_[At_]) || Text_[At_] == '.' || Text_[At_] == 'e' || Text_[At_] == 'E' ||
              ((Text_[At_] == '-' || Text_[At_] == '+') &&
               (Text_[At_ - 1] == 'e' || Text_[At_ - 1] == 'E')))) {
        ++At_;
      }
      Token_.Kind = TTokenKind::Number;
      Token_.Value = std::string(Text_.substr(start, At_ - start));
    } else {
      // Two-character symbols come first; otherwise <= would be read as < followed by a stray =.
      static constexpr std::string_view kSymbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
      for (const std::string_view symbol : kSymbols) {
        if (Text_.substr(At_, symbol.size()) == symbol) {
          Token_.Kind = TTokenKind::Symbol;
          Token_.Value = std::string(symbol);
          At_ += symbol.size();
          return;
        }
      }
      Fail("unexpected '" + std::string(1, c) + "'");
    }
  }

  // Hands out an index because growing the vector may move the nodes and would break pointers to
  // them.
  std::size_t Add(TNode node) {
    Nodes_.push_back(std::move(node));
    return Nodes_.size() - 1;
  }
  std::size_t AddJoin(TOp op, std::vector<std::size_t> children) {
    TNode node;
    node.Op = op;
    node.Children = std::move(children);
    return Add(std::move(node));
  }

  // A run of operands joined by one operator becomes one node, so that evaluating a long run
  // takes no deeper recursion than its nesting.
  std::size_t Joined(TOp op, std::string_view keyword, std::size_t (TParser::*operand)(int),
                     int depth) {
    // A single operand is returned as it is, so And and Or nodes have at least two children.
    std::vector<std::size_t> operands{(this->*operand)(depth)};
    while (IsKeyword(keyword)) {
      Advance();
      operands.push_back((this->*operand)(depth));
    }
    return operands.size() == 1 ? operands.front() : AddJoin(op, std::move(operands));
  }
  // Because terms are read whole, "and" binds tighter than "or". For "A=1 or B=2 and C=3" the
  // predicates become nodes 0, 1 and 2, the And over 1 and 2 becomes node 3, and the Or over 0 and
  // 3 becomes node 4, the root.
  std::size_t Condition(int depth) { return Joined(TOp::Or, "or", &TParser::Term, depth); }
  std::size_t Term(int depth) { return Joined(TOp::And, "and", &TParser::Factor, depth); }

  std::size_t Factor(int depth) {
    // Depth grows only through this method, so this one check bounds the recursion of the parser
    // and, through the tree it builds, that of Evaluate.
    if (depth >= kMaxDepth) Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (IsKeyword("not")) {
      Advance();
      // Takes one factor only: "not A = 1 and B = 2" negates just the first comparison.
      const std::size_t operand = Factor(depth + 1);
      return AddJoin(TOp::Not, {operand});
    }
    if (Token_.Kind == TTokenKind::Open) {
      Advance();
      const std::size_t inner = Condition(depth + 1);
      if (Token_.Kind != TTokenKind::Close) Fail("')' expected");
      Advance();
      return inner;
    }
    return Predicate();
  }

  TOperand Operand() {
    TOperand operand;
    operand.Position = Token_.Position;
    switch (Token_.Kind) {
      case TTokenKind::Name:
        // These words win over fields of the same name, which must then be written in brackets.
        if (IsKeyword("true") || IsKeyword("false")) {
          operand.Literal = Variant(IsKeyword("true"));
        } else if (IsKeyword("null")) {
          Fail("use 'is null' to test for NULL");
        } else {
          operand.IsField = true;
          operand.Field = FieldIndex(Token_.Value);
        }
        break;
      case TTokenKind::Text:
        operand.Literal = Variant(Token_.Value);
        break;
      case TTokenKind::Number: {
        std::int64_t integer = 0;
        // Integers are tried first so that large 64-bit values stay exact instead of passing
        // through a double.
        if (const std::optional<std::int64_t> parsed = ParsePacketInteger(Token_.Value)) {
          integer = *parsed;
          operand.Literal = Variant(integer);
        } else if (const std::optional<double> real = ParsePacketFloat(Token_.Value)) {
          operand.Literal = Variant(*real);
        } else {
          Fail("invalid number '" + Token_.Value + "'");
        }
        break;
      }
      default:
        Fail(Token_.Kind == TTokenKind::End ? std::string("operand expected")
                                            : "unexpected '" + Token_.Value + "'");
    }
    // Comes last because the faults above report the position of the token still held in Token_.
    Advance();
    return operand;
  }

  // The first definition whose name matches without regard to ASCII case wins. Kinds without an
  // order are refused here, so Evaluate never has to compare them.
  [[nodiscard]] std::size_t FieldIndex(const std::string& name) const {
    for (std::size_t i = 0; i < Defs_.size(); ++i) {
      if (runtime::SameTextAscii(Defs_[i].Name, name)) {
        if (!IsOrderedKind(FieldTypeInfo(Defs_[i].DataType).Storage)) {
          Fail("field '" + name + "' cannot be compared");
        }
        return i;
      }
    }
    Fail("field '" + name + "' not found");
  }

  [[nodiscard]] TStorageKind KindOf(std::size_t field) const {
    return FieldTypeInfo(Defs_[field].DataType).Storage;
  }

  // Converts once, at parse time, and turns a conversion fault into one that names the literal's
  // position.
  [[nodiscard]] TStoredValue Convert(std::size_t field, const TOperand& literal) const {
    try {
      return ToStoredValue(Defs_[field], KindOf(field), literal.Literal);
    } catch (const std::exception& error) {
      FailAt(error.what(), literal.Position);
    }
  }

  std::size_t Predicate() {
    TOperand left = Operand();
    TNode node;
    if (IsKeyword("is")) {
      if (!left.IsField) FailAt("'is null' needs a field", left.Position);
      Advance();
      node.Op = TOp::IsNull;
      if (IsKeyword("not")) {
        node.Op = TOp::IsNotNull;
        Advance();
      }
      if (!IsKeyword("null")) Fail("'null' expected");
      Advance();
      node.Field = left.Field;
      return Add(std::move(node));
    }
    bool negated = false;
    // After an operand, "not" can only introduce "like"; "A not = 1" is refused.
    if (IsKeyword("not")) {
      negated = true;
      Advance();
      if (!IsKeyword("like")) Fail("'like' expected");
    }
    if (IsKeyword("like")) {
      // IsTextKind also admits Bytes, which therefore has to be ruled out separately.
      if (!left.IsField || !IsTextKind(KindOf(left.Field)) ||
          KindOf(left.Field) == TStorageKind::Bytes) {
        FailAt("'like' needs a text field", left.Position);
      }
      Advance();
      if (Token_.Kind != TTokenKind::Text) Fail("a quoted pattern expected");
      const TOperand pattern = Operand();
      node.Op = negated ? TOp::NotLike : TOp::Like;
      node.Field = left.Field;
      // Stored in the field's own form, because Like reads text and pattern with the same unit
      // size.
      node.Literal = Convert(left.Field, pattern);
      return Add(std::move(node));
    }
    if (Token_.Kind != TTokenKind::Symbol) Fail("a comparison expected");
    // Copied because Advance overwrites Token_.
    const std::string symbol = Token_.Value;
    node.Op = symbol == "="                      ? TOp::Equal
              : symbol == "<>" || symbol == "!=" ? TOp::NotEqual
              : symbol == "<"                    ? TOp::Less
              : symbol == "<="                   ? TOp::LessEqual
              : symbol == ">"                    ? TOp::Greater
                                                 : TOp::GreaterEqual;
    Advance();
    TOperand right = Operand();
    if (!left.IsField && !right.IsField) FailAt("a comparison needs a field", left.Position);
    if (!left.IsField) {
      // Puts the field on the left, as Evaluate expects: "5 < Price" is stored as Price > 5.
      std::swap(left, right);
      node.Op = Mirrored(node.Op);
    }
    node.Field = left.Field;
    if (right.IsField) {
      const TStorageKind a = KindOf(left.Field);
      const TStorageKind b = KindOf(right.Field);
      if (a != b && !(IsNumericKind(a) && IsNumericKind(b))) {
        FailAt("fields of different kinds cannot be compared", left.Position);
      }
      node.RightIsField = true;
      node.RightField = right.Field;
    } else {
      node.Literal = Convert(left.Field, right);
    }
    return Add(std::move(node));
  }

  const std::vector<TFieldDef>& Defs_;
  std::string_view Text_;
  std::vector<TNode>& Nodes_;
  // Offset of the first character not yet scanned, just behind Token_.
  std::size_t At_ = 0;
  TToken Token_;
};

TFilterExpression::TFilterExpression(const std::vector<TFieldDef>& defs, std::string_view text,
                                     bool caseInsensitive)
    : CaseInsensitive_(caseInsensitive) {
  // Checked before parsing, so overlong text costs no work. The position named is that of the
  // first character over the limit.
  if (text.size() > kMaxLength) {
    throw XQException("Filter expression: longer than " + std::to_string(kMaxLength) +
                      " characters at position " + std::to_string(kMaxLength + 1));
  }
  TParser parser(defs, text, Nodes_);
  Root_ = parser.Parse();
}

bool TFilterExpression::Matches(const TRecordStore& store, const std::uint8_t* record) const {
  return Evaluate(Root_, store, record);
}

bool TFilterExpression::Evaluate(std::size_t index, const TRecordStore& store,
                                 const std::uint8_t* record) const {
  const TNode& node = Nodes_[index];
  switch (node.Op) {
    case TOp::And:
      for (const std::size_t child : node.Children) {
        if (!Evaluate(child, store, record)) return false;
      }
      return true;
    case TOp::Or:
      for (const std::size_t child : node.Children) {
        if (Evaluate(child, store, record)) return true;
      }
      return false;
    case TOp::Not:
      // Plain two-valued negation: for a NULL field A, "not A = 1" is true although "A <> 1" is
      // false.
      return !Evaluate(node.Children.front(), store, record);
    case TOp::IsNull:
      return store.IsNull(record, node.Field);
    case TOp::IsNotNull:
      return !store.IsNull(record, node.Field);
    default:
      break;
  }
  const TStorageKind kind = store.Kind(node.Field);
  const TFieldValue left = ReadFieldValue(store, record, node.Field);
  // Applies to NotEqual and NotLike as well, so a NULL field meets neither.
  if (left.Null) return false;
  if (node.Op == TOp::Like || node.Op == TOp::NotLike) {
    return Like(kind, left.Bytes, node.Literal.Bytes, CaseInsensitive_) == (node.Op == TOp::Like);
  }
  int order = 0;
  if (node.RightIsField) {
    const TFieldValue right = ReadFieldValue(store, record, node.RightField);
    if (right.Null) return false;
    const TStorageKind rightKind = store.Kind(node.RightField);
    if (kind == rightKind) {
      order = CompareFieldValues(kind, left, right, {CaseInsensitive_});
    } else {
      // Different numeric kinds meet as doubles, so 64-bit integers beyond 2^53 may lose their
      // last digits and compare equal to a close neighbour.
      const double a = NumberOf(kind, left);
      const double b = NumberOf(rightKind, right);
      order = a < b ? -1 : (b < a ? 1 : 0);
    }
  } else {
    if (node.Literal.Null) return false;
    order = CompareFieldValues(kind, left, ViewOf(node.Literal), {CaseInsensitive_});
  }
  return Holds(node.Op, order);
}

}  // namespace tamsora::clientdata
