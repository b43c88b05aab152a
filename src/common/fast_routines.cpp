#include "common/fast_routines.h"

#include <algorithm>
#include <cstring>

#include "common/string_utils.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::common {

namespace {

// The library comparisons promise only the sign of their result, so it is reduced to -1, 0 or 1
// here.
std::int32_t Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// memmove allows source and dest to overlap, which the hash list relies on when it shifts its item
// array. With a count of 0 neither pointer is touched, so both may be null.
void OwnMove(const void* source, void* dest, std::size_t count) {
  if (count != 0) std::memmove(dest, source, count);
}

bool OwnCompareMem(const void* first, const void* second, std::size_t length) {
  return length == 0 || std::memcmp(first, second, length) == 0;
}

std::int32_t OwnCompareStr(const std::string& first, const std::string& second) {
  return Sign(first.compare(second));
}

// Bytes are compared unsigned after case folding, so those from 0x80 up sort after ASCII. When the
// common part is equal the shorter text comes first: "ab" against "ABC" gives -1.
std::int32_t OwnCompareText(const std::string& first, const std::string& second) {
  const std::size_t common = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char a = AsciiUpper(first[i]);
    const unsigned char b = AsciiUpper(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return first.size() == second.size() ? 0 : (first.size() < second.size() ? -1 : 1);
}

void OwnFillChar(void* dest, std::size_t count, std::uint8_t value) {
  if (count != 0) std::memset(dest, value, count);
}

std::string OwnLowerCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string OwnUpperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(AsciiUpper(c));
  return result;
}

// Searching "abcb" for "b" from offset 3 starts at index 2, finds index 3 and returns 4. An empty
// sub or an offset outside the text returns 0.
std::int32_t OwnPosEx(const std::string& sub, const std::string& text, std::int32_t offset) {
  if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > text.size()) return 0;
  const std::size_t found = text.find(sub, static_cast<std::size_t>(offset - 1));
  return found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1);
}

std::int32_t OwnPos(const std::string& sub, const std::string& text) {
  return OwnPosEx(sub, text, 1);
}

std::string OwnStringReplace(const std::string& text, const std::string& oldPattern,
                             const std::string& newPattern, TReplaceFlags flags) {
  // An empty pattern would match at the same place forever in the loop below.
  if (oldPattern.empty()) return text;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // Folding works byte by byte and keeps the length, so positions found in the folded copy are
  // valid in text, from which the result is built with its case intact.
  const std::string haystack = ignoreCase ? OwnUpperCase(text) : text;
  const std::string needle = ignoreCase ? OwnUpperCase(oldPattern) : oldPattern;
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, from)) {
    result.append(text, from, at - from).append(newPattern);
    // The search resumes behind the match in the source, so inserted text is never searched again.
    from = at + needle.size();
    if ((flags & rfReplaceAll) == 0) break;
  }
  return result.append(text, from, std::string::npos);
}

std::int32_t OwnStrComp(const char* first, const char* second) {
  return Sign(std::strcmp(first, second));
}

// strcpy's contract on purpose: the caller sizes dest for the whole of source.
// NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy)
char* OwnStrCopy(char* dest, const char* source) { return std::strcpy(dest, source); }

std::int32_t OwnStrIComp(const char* first, const char* second) {
  for (;; ++first, ++second) {
    const unsigned char a = AsciiUpper(*first);
    const unsigned char b = AsciiUpper(*second);
    if (a != b) return a < b ? -1 : 1;
    // Equal zero bytes end both texts. If just one text ends, the bytes differ and the line above
    // returns, so neither is read past its end.
    if (a == 0) return 0;
  }
}

std::size_t OwnStrLen(const char* text) { return std::strlen(text); }

std::int32_t OwnStrToInt(const std::string& text) {
  std::int32_t value = 0;
  if (!runtime::TryStrToInt(text, value)) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

// The entries are matched to the table's members by position. Several share a signature, such as
// OwnStrComp and OwnStrIComp, so swapping them would still compile.
constexpr TFastRoutineTable kOwn{
    &OwnMove,     &OwnStringReplace, &OwnCompareMem, &OwnCompareStr, &OwnCompareText,
    &OwnFillChar, &OwnLowerCase,     &OwnUpperCase,  &OwnPos,        &OwnPosEx,
    &OwnStrComp,  &OwnStrCopy,       &OwnStrIComp,   &OwnStrLen,     &OwnStrToInt,
};

// Replaces entry by the host's routine when the host provides one.
template <class T>
void RedirectEntry(T& entry, T host) {
  if (host != nullptr) entry = host;
}

}  // namespace

namespace fast_detail {
// Constant initialization fills the table before any dynamic initializer runs, so static
// constructors elsewhere can already use the routines.
constinit TFastRoutineTable Routines = kOwn;
}  // namespace fast_detail

const TFastRoutineTable& OwnFastRoutines() noexcept { return kOwn; }

void RedirectFastRoutines(const TFastRoutineTable& host) noexcept {
  TFastRoutineTable& table = fast_detail::Routines;
  // Move is left alone once someone has redirected it.
  if (table.Move == kOwn.Move) RedirectEntry(table.Move, host.Move);
  // From here on a later call with another host table replaces earlier redirections, and a null
  // entry keeps whatever the row holds at that time.
  RedirectEntry(table.StringReplace, host.StringReplace);
  RedirectEntry(table.CompareMem, host.CompareMem);
  RedirectEntry(table.CompareStr, host.CompareStr);
  RedirectEntry(table.CompareText, host.CompareText);
  RedirectEntry(table.FillChar, host.FillChar);
  RedirectEntry(table.LowerCase, host.LowerCase);
  RedirectEntry(table.UpperCase, host.UpperCase);
  RedirectEntry(table.Pos, host.Pos);
  RedirectEntry(table.PosEx, host.PosEx);
  RedirectEntry(table.StrComp, host.StrComp);
  RedirectEntry(table.StrCopy, host.StrCopy);
  RedirectEntry(table.StrIComp, host.StrIComp);
  RedirectEntry(table.StrLen, host.StrLen);
  RedirectEntry(table.StrToInt, host.StrToInt);
}

}  // namespace tamsora::common
