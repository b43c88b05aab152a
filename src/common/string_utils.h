// Free functions over 8-bit strings in the module's code page: trimming and blank tests,
// substrings, ASCII-case-insensitive equality, code-page-case-insensitive search, extraction of
// a bracketed block that respects quotes, splitting on a set of characters and random
// alphanumeric keys. Positions are 1-based; every text result is a new string.
// Thread-safe: the one shared table (CodePageUpperTable) is published only when complete, and
// the random generator is shared under a lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ascii_case.h"
#include "runtime/code_page.h"

namespace tamsora::common {

// A set of byte values, e.g. TCharSet("\"'") for the two quote characters.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  constexpr explicit TCharSet(std::string_view chars) {
    for (char c : chars) Add(c);
  }
  constexpr void Add(char c) {
    const auto byte = static_cast<unsigned char>(c);
    Bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63U);
  }
  constexpr bool Contains(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    return ((Bits_[byte >> 6] >> (byte & 63U)) & 1U) != 0;
  }

 private:
  std::array<std::uint64_t, 4> Bits_{};
};

// The ASCII folding ("a" to "z" map to "A" to "Z", every other byte to itself): every equality
// test here and the hash-list keys fold through this table.
using runtime::AsciiUpperTable;

inline unsigned char AsciiUpper(char c) { return AsciiUpperTable[static_cast<unsigned char>(c)]; }

// The code-page folding: the runtime's upper-casing of every byte under the current code page,
// built on first use and published anew (complete) when the code page changes. The reference
// stays valid until module shut-down.
using runtime::CodePageUpperTable;
using runtime::TCodePageUpperTable;

// Text without leading and trailing bytes of value 32 or less (bytes 128-255 are kept).
std::string TrimBlanks(std::string_view text);
// The same range as a view into text, valid as long as text.
std::string_view TrimmedView(std::string_view text);
bool IsBlank(std::string_view text);
bool IsNotBlank(std::string_view text);

// At most count bytes of text from the 1-based position index (an index below 1 counts as 1);
// empty when text is empty, count < 1 or index is past the end.
std::string SubText(std::string_view text, std::int64_t index, std::int64_t count);
std::string LeftText(std::string_view text, std::int64_t count);
// The last count bytes, or all of text when count is at least its length.
std::string RightText(std::string_view text, std::int64_t count);

// Same length and equal after AsciiUpperTable. Allocates nothing.
bool TextEqualsNoCase(std::string_view a, std::string_view b);
// The same test on zero-terminated texts. Precondition: neither is nil.
bool ZTextEqualsNoCase(const char* a, const char* b);
// TextEqualsNoCase of the TrimBlanks forms. Allocates nothing.
bool TrimmedEqualsNoCase(std::string_view a, std::string_view b);

// The 1-based position of the first occurrence of subText in text at or after offset, comparing
// through CodePageUpperTable; 0 when there is none or either text is empty. Allocates nothing.
// Precondition: offset >= 1.
std::int64_t FindNoCase(std::string_view subText, std::string_view text, std::int64_t offset = 1);

// The text between the first balanced openChar ... closeChar block at or after startPos,
// skipping stretches quoted by any of quoteChars (a quote ends only with its own character).
// endPos receives the position of the matching closeChar; when no block is closed the result
// is empty and endPos keeps its value. Preconditions: startPos >= 1, openChar != closeChar.
std::string ExtractEnclosed(std::string_view text, char openChar, char closeChar,
                            std::int64_t& endPos, const TCharSet& quoteChars,
                            std::int64_t startPos = 1);

// The non-empty pieces of text between delimiter characters, in order.
std::vector<std::string> SplitBySet(std::string_view text, const TCharSet& delimiters);

// The 62 characters that RandomAlphaNum draws from.
inline constexpr std::string_view RandomAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A new string of length characters drawn uniformly from RandomAlphabet; empty for length < 1.
// Re-seeds the shared generator from the clock on every call.
std::string RandomAlphaNum(std::int64_t length);

}  // namespace tamsora::common
