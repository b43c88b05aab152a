/*
 * Trims, compares, searches, cuts and splits byte strings without changing their input, and draws
 * random keys. The text functions first settle a range as a view and copy just that range at the
 * end through CopyOf, so tests and comparisons need no allocation. Positions count from 1 at the
 * interface and drop by 1 where they index bytes. Equality folds ASCII letters alone while
 * FindNoCase folds by code page, so the two can disagree about accented letters.
 */
#include "common/string_utils.h"

#include <chrono>
#include <mutex>
#include <random>

#include "common/fast_routines.h"
#include "runtime/code_page.h"

namespace tamsora::common {

namespace {

// The cast matters where char is signed: bytes 128-255 would be negative there and count as blank.
constexpr bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// A new string holding the bytes of view, copied through Move.
std::string CopyOf(std::string_view view) {
  std::string result(view.size(), '\0');
  Move(view.data(), result.data(), view.size());
  return result;
}

// SplitMix64: a small generator that is cheap to re-seed.
class TSplitMix64 {
 public:
  using result_type = std::uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }
  void Seed(std::uint64_t seed) { State_ = seed; }
  result_type operator()() {
    std::uint64_t z = (State_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t State_ = 0;
};

// The shared pseudo-random generator. Each call re-seeds it from the clock mixed with its own
// previous output, so two calls within one clock tick still draw different keys.
class TSharedRandom {
 public:
  std::string Draw(std::size_t length) {
    // The lock spans seeding and drawing, so another thread cannot re-seed the engine halfway
    // through a key.
    std::lock_guard<std::mutex> guard(Mutex_);
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // The argument draws from the old state before Seed overwrites it, which carries earlier calls
    // into the new seed.
    Engine_.Seed(ticks ^ Engine_());
    // Both bounds are inclusive: 62 characters give indexes 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, RandomAlphabet.size() - 1);
    std::string result(length, '\0');
    for (char& c : result) c = RandomAlphabet[pick(Engine_)];
    return result;
  }

 private:
  std::mutex Mutex_;
  TSplitMix64 Engine_;
};

TSharedRandom& SharedRandom() {
  static TSharedRandom random;
  return random;
}

}  // namespace

std::string_view TrimmedView(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlankByte(text[first])) ++first;
  // Besides answering for all-blank text, this guarantees a non-blank byte, so the backward loop
  // below stops without a bounds test. For "  ab " first is 2 and last becomes 3, giving two bytes
  // from offset 2.
  if (first == text.size()) return {};
  std::size_t last = text.size() - 1;
  while (IsBlankByte(text[last])) --last;
  return text.substr(first, last - first + 1);
}

std::string TrimBlanks(std::string_view text) { return CopyOf(TrimmedView(text)); }

bool IsBlank(std::string_view text) { return TrimmedView(text).empty(); }

bool IsNotBlank(std::string_view text) { return !IsBlank(text); }

std::string SubText(std::string_view text, std::int64_t index, std::int64_t count) {
  // Raising the index does not shorten count: index -1 with count 3 still yields the first three
  // bytes.
  if (index < 1) index = 1;
  const auto length = static_cast<std::int64_t>(text.size());
  if (text.empty() || count < 1 || index > length) return {};
  // Limits count by what remains instead of adding it to index, which could overflow for a huge
  // count. With length 5, index 4 and count 10, min(10, 2) takes 2 bytes.
  const std::int64_t taken = std::min(count, length - index + 1);
  return CopyOf(text.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(taken)));
}

std::string LeftText(std::string_view text, std::int64_t count) { return SubText(text, 1, count); }

std::string RightText(std::string_view text, std::int64_t count) {
  // Also keeps the subtraction below from overflowing on an extremely negative count.
  if (count < 1) return {};
  // A count beyond the length relies on SubText's clamping: 3 bytes and count 5 give index -1,
  // raised to 1, and all 3 bytes are taken.
  return SubText(text, static_cast<std::int64_t>(text.size()) - count + 1, count);
}

bool TextEqualsNoCase(std::string_view a, std::string_view b) {
  return runtime::SameTextAscii(a, b);
}

bool ZTextEqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Testing for a difference before the terminator keeps the loop inside both texts: past this
    // line the bytes match, so a zero in a means a zero in b.
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    if (*a == '\0') return true;
  }
}

bool TrimmedEqualsNoCase(std::string_view a, std::string_view b) {
  return TextEqualsNoCase(TrimmedView(a), TrimmedView(b));
}

std::int64_t FindNoCase(std::string_view subText, std::string_view text, std::int64_t offset) {
  const auto& upper = CodePageUpperTable().Upper;
  if (subText.empty() || text.empty()) return 0;
  // The last position where subText still fits: 5 bytes searched for 2 give 4. A longer subText
  // gives 0 or less, and the loop never runs.
  const auto lastStart =
      static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(subText.size()) + 1;
  if (offset < 1) offset = 1;
  const auto fold = [&upper](char c) { return upper[static_cast<unsigned char>(c)]; };
  const unsigned char first = fold(subText[0]);
  for (std::int64_t candidate = offset; candidate <= lastStart; ++candidate) {
    const char* start = text.data() + (candidate - 1);
    if (fold(start[0]) != first) continue;
    std::size_t i = 1;
    while (i < subText.size() && fold(start[i]) == fold(subText[i])) ++i;
    if (i == subText.size()) return candidate;
  }
  return 0;
}

// Scans once, counting nesting depth outside quotes. In "a(b(c)d)e" the opening at 2 sets
// contentStart to 3, the inner pair moves depth to 2 and back to 1, and the closing at 8 brings it
// to 0: endPos is 8 and the result is "b(c)d".
std::string ExtractEnclosed(std::string_view text, char openChar, char closeChar,
                            std::int64_t& endPos, const TCharSet& quoteChars,
                            std::int64_t startPos) {
  if (text.empty()) return {};
  if (startPos < 1) startPos = 1;
  std::int64_t depth = 0;
  bool inQuote = false;
  char quoteChar = '\0';
  std::int64_t contentStart = startPos;
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = startPos; i <= length; ++i) {
    const char c = text[static_cast<std::size_t>(i - 1)];
    // Quotes are tested first, so a character that is both quote and bracket acts as a quote. A
    // different quote character inside a quoted stretch changes nothing.
    if (quoteChars.Contains(c)) {
      if (inQuote && c == quoteChar) {
        inQuote = false;
      } else if (!inQuote) {
        quoteChar = c;
        inQuote = true;
      }
    } else if (c == openChar) {
      if (!inQuote) {
        if (depth == 0) contentStart = i + 1;
        ++depth;
      }
    } else if (c == closeChar) {
      // The short circuit leaves depth alone for quoted closers and for stray ones before any
      // opening, so it never goes negative.
      if (!inQuote && depth > 0 && --depth == 0) {
        endPos = i;
        return CopyOf(text.substr(static_cast<std::size_t>(contentStart - 1),
                                  static_cast<std::size_t>(i - contentStart)));
      }
    }
  }
  // An empty block "()" also returns empty text; only a changed endPos tells it from no block.
  return {};
}

std::vector<std::string> SplitBySet(std::string_view text, const TCharSet& delimiters) {
  std::vector<std::string> pieces;
  std::size_t pieceStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!delimiters.Contains(text[i])) continue;
    // Adjacent, leading and trailing delimiters leave no piece: ",a,,b" split on a comma gives "a"
    // and "b".
    if (i > pieceStart) pieces.push_back(CopyOf(text.substr(pieceStart, i - pieceStart)));
    pieceStart = i + 1;
  }
  if (pieceStart < text.size()) pieces.push_back(CopyOf(text.substr(pieceStart)));
  return pieces;
}

std::string RandomAlphaNum(std::int64_t length) {
  // Must precede the cast, which would turn a negative length into a huge size.
  if (length < 1) return {};
  return SharedRandom().Draw(static_cast<std::size_t>(length));
}

}  // namespace tamsora::common
