#include "postgres/read_statement.h"

#include <array>
#include <cstddef>

#include "common/string_utils.h"

namespace tamsora::postgres {

namespace {

constexpr std::array<std::string_view, 5> kReadingFirstWords = {"SELECT", "VALUES", "TABLE", "SHOW",
                                                                "WITH"};
constexpr std::array<std::string_view, 19> kKeepingFirstWords = {
    "SELECT", "VALUES",   "TABLE",   "SHOW",      "WITH",   "INSERT", "UPDATE",
    "DELETE", "MERGE",    "PREPARE", "EXECUTE",   "BEGIN",  "START",  "COMMIT",
    "END",    "ROLLBACK", "ABORT",   "SAVEPOINT", "RELEASE"};
constexpr std::array<std::string_view, 9> kWritingWords = {
    "INSERT", "UPDATE", "DELETE", "MERGE", "INTO", "COPY", "CALL", "NEXTVAL", "SETVAL"};

// Identifier bytes as the server reads them: letters, digits, "_", "$" and every byte of a
// multi-byte character.
bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view candidate : words) {
    if (common::TextEqualsNoCase(word, candidate)) return true;
  }
  return false;
}

// The offset of the first byte after the blanks, comments and "(" that open sql.
std::size_t StartOfFirstWord(std::string_view sql) {
  std::size_t at = 0;
  while (at < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[at]);
    if (c <= ' ' || c == '(') {
      ++at;
    } else if (sql.substr(at, 2) == "--") {
      const std::size_t end = sql.find('\n', at);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(at, 2) == "/*") {
      // Block comments nest.
      int depth = 0;
      do {
        if (sql.substr(at, 2) == "/*") {
          ++depth;
          at += 2;
        } else if (sql.substr(at, 2) == "*/") {
          --depth;
          at += 2;
        } else {
          ++at;
        }
      } while (depth > 0 && at < sql.size());
    } else {
      break;
    }
  }
  return at;
}

// The first word of sql (after StartOfFirstWord); empty when the text opens with no word.
std::string_view FirstWord(std::string_view sql) {
  const std::size_t at = StartOfFirstWord(sql);
  std::size_t end = at;
  while (end < sql.size() && IsWordByte(static_cast<unsigned char>(sql[end]))) ++end;
  return sql.substr(at, end - at);
}

}  // namespace

bool KeepsPreparedStatements(std::string_view sql) {
  return IsOneOf(FirstWord(sql), kKeepingFirstWords);
}

bool IsPlainRead(std::string_view sql) {
  std::size_t at = StartOfFirstWord(sql);
  bool first = true;
  while (at < sql.size()) {
    if (!IsWordByte(static_cast<unsigned char>(sql[at]))) {
      if (first) return false;  // the text opens with no word (a quote, a symbol)
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < sql.size() && IsWordByte(static_cast<unsigned char>(sql[end]))) ++end;
    const std::string_view word = sql.substr(at, end - at);
    if (first ? !IsOneOf(word, kReadingFirstWords) : IsOneOf(word, kWritingWords)) return false;
    first = false;
    at = end;
  }
  return !first;
}

}  // namespace tamsora::postgres
