// The operating system's character-set services behind the module's 8-bit code page: the code
// set of the process locale, the byte-to-Unicode table of a single-byte code set, and Unicode
// upper-casing. Threads: every function may be called from any thread.
#pragma once

#include <array>
#include <string>

namespace tamsora::platform {

// The name of the code set of the locale that the environment selects (LC_ALL, LC_CTYPE, LANG),
// as the C library names it: "UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", ... When the environment
// names no installed locale, the code set of the current C locale.
std::string LocaleCodeSet();

// Marks a byte that the code set does not define.
inline constexpr char32_t kUnmappedByte = 0xFFFFFFFF;

// Fills table with the Unicode code point of each byte of the single-byte code set codeSet (an
// iconv name such as "CP1252"); bytes the code set does not define get kUnmappedByte. Returns
// false (table unspecified) when the code set is unknown or not single-byte.
bool LoadSingleByteTable(const std::string& codeSet, std::array<char32_t, 256>& table);

// The simple upper-case mapping of c under Unicode rules; c itself when it has none (or when the
// system offers no Unicode locale, for every c outside ASCII).
char32_t UpperCaseCodePoint(char32_t c) noexcept;

}  // namespace tamsora::platform
