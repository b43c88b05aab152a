// TFilterExpression: a condition over the fields of one client dataset record, parsed once into
// a tree and then tested against records without parsing again.
//
// Grammar (keywords ignore letter case):
//   condition  := term { "or" term }
//   term       := factor { "and" factor }
//   factor     := "not" factor | "(" condition ")" | predicate
//   predicate  := operand ("=" | "<>" | "!=" | "<" | "<=" | ">" | ">=") operand
//               | operand "is" ["not"] "null"
//               | operand ["not"] "like" 'pattern'
//   operand    := field | 'text' | number | "true" | "false"
// A field is a name of letters, digits and "_" (not starting with a digit), or any name in
// brackets ([Unit Price]); text is in single quotes with '' for a quote. A comparison needs a
// field on at least one side; a literal is converted to the field's type when the expression is
// parsed. Two fields compare when they are of one kind, or both numbers. A comparison with a
// NULL is false ("is null" tests for one); "like" matches 8-bit or wide text with % (any run)
// and _ (one character). With caseInsensitive, text comparisons and patterns ignore the case of
// letters as the dataset's index does.
//
// Hostile text is bounded: at most kMaxLength characters and kMaxDepth levels of "not" and
// parentheses. Every fault throws XQException "Filter expression: <what> at position <n>"
// (1-based). Immutable once built; Matches may run from any thread that may read the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/field_conversion.h"
#include "clientdata/field_value.h"
#include "clientdata/record_store.h"

namespace tamsora::clientdata {

class TFilterExpression {
 public:
  static constexpr std::size_t kMaxLength = 16384;
  static constexpr int kMaxDepth = 64;

  TFilterExpression(const std::vector<TFieldDef>& defs, std::string_view text,
                    bool caseInsensitive);

  [[nodiscard]] bool Matches(const TRecordStore& store, const std::uint8_t* record) const;

  enum class TOp : std::uint8_t {
    And,
    Or,
    Not,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    IsNull,
    IsNotNull,
    Like,
    NotLike,
  };
  struct TNode {
    TOp Op = TOp::And;
    std::vector<std::size_t> Children;  // And, Or: the operands (two or more); Not: one
    std::size_t Field = 0;              // predicates: the field on the left
    bool RightIsField = false;
    std::size_t RightField = 0;
    TStoredValue Literal;  // the right side (a pattern for Like), in the field's form
  };

 private:
  class TParser;
  [[nodiscard]] bool Evaluate(std::size_t node, const TRecordStore& store,
                              const std::uint8_t* record) const;

  std::vector<TNode> Nodes_;
  std::size_t Root_ = 0;
  bool CaseInsensitive_;
};

}  // namespace tamsora::clientdata
