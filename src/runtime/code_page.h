// The module's 8-bit code page and the conversions between it, UTF-8 and UTF-16.
//
// The code page is a Windows code page identifier. It is chosen at first use: a value set by
// SetAnsiCodePage wins; otherwise the decimal identifier in the environment variable
// TAMSORA_ACP (read once; an unsupported or malformed value is ignored); otherwise the code set
// of the process locale (UTF-8 gives 65001, ANSI_X3.4-1968 20127, ISO-8859-n 28590 + n,
// CP125x 125x, KOI8-R 20866, ...). Supported are 65001 and every single-byte code page the
// system's iconv knows; a locale with a multi-byte code set other than UTF-8 falls back to 20127.
//
// Conversion rules:
// - Under 65001 the 8-bit text is UTF-8, and Ansi<->UTF-8 copies the bytes unchanged (invalid
//   sequences included, so stored bytes round-trip).
// - Decoding UTF-8 is strict (no overlong forms, surrogates or values above U+10FFFF): each byte
//   that does not start a valid sequence becomes U+FFFD, and in an 8-bit target "?".
// - Decoding UTF-16: an unpaired surrogate becomes U+FFFD, and in an 8-bit target "?".
// - A byte that the single-byte code page does not define becomes U+FFFD.
// - A character that the 8-bit code page cannot represent becomes "?".
// Threads: conversions and AnsiCodePage may run on any thread; SetAnsiCodePage is for
// configuration time (a conversion running concurrently uses either the old or the new page).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsora::runtime {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;
inline constexpr std::uint32_t kCodePageAscii = 20127;

namespace code_page_detail {
// The current code page's identifier once one is chosen, 0 before; written by the registry.
extern std::atomic<std::uint32_t> gCurrentId;
// Chooses the code page at first use and returns its identifier.
std::uint32_t ChooseCodePage();
}  // namespace code_page_detail

// The module's current code page identifier (read without a call once it is chosen: every
// statement asks for it).
inline std::uint32_t AnsiCodePage() {
  const std::uint32_t id = code_page_detail::gCurrentId.load(std::memory_order_relaxed);
  return id != 0 ? id : code_page_detail::ChooseCodePage();
}

// Makes codePage the module's code page. Throws EConvertError "Code page <n> is not supported"
// when the system cannot provide it; the current page then stays.
void SetAnsiCodePage(std::uint32_t codePage);

// The identifier of a C library code set name (case, "-" and "_" ignored); 0 when unknown.
std::uint32_t CodePageFromCodeSet(std::string_view codeSet) noexcept;

std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Upper-cases length bytes at buffer in place under the code page: every byte whose character
// has a single upper-case form that the page holds (1252: 0xE9 to 0xC9, 0xFF to 0x9F; 0xDF and
// 0xB5 stay). Under 65001 only ASCII letters change.
void AnsiUpperBuffer(char* buffer, std::size_t length) noexcept;

// The upper-casing of every byte value under one code page (what AnsiUpperBuffer applies),
// with the page's identifier. Immutable once published.
struct TCodePageUpperTable {
  std::uint32_t CodePage = 0;
  std::array<unsigned char, 256> Upper{};
};
// The table of the current code page, built completely before it is published; a change of the
// code page publishes the table of the new page. The reference stays valid until unload.
// Throws std::bad_alloc when the first use cannot build its table.
const TCodePageUpperTable& CodePageUpperTable();

// An upper-cased copy of text under the code page; under 65001 every valid UTF-8 character is
// upper-cased by Unicode rules (the length in bytes may change) and invalid bytes are kept.
std::string AnsiUpperCase(std::string_view text);

}  // namespace tamsora::runtime
