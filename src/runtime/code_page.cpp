/*
 * Converts text between the current 8-bit code page, UTF-8 and UTF-16, and upper-cases text under
 * that page. A single registry builds a table for a code page the first time it is needed, keeps
 * it, and publishes one table as current through an atomic pointer, so readers take no lock once a
 * page is chosen. Single-byte pages are then served by array lookups, while UTF-8 and UTF-16 text
 * passes through a decoder that yields one code point at a time and an encoder that appends it.
 * The decoders report malformed input as a value outside Unicode, and each caller decides what to
 * write in its place.
 */
#include "runtime/code_page.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/code_page.h"
#include "platform/environment.h"
#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::runtime {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Lies above U+10FFFF, so no decoded character can equal it and a genuine U+FFFD in the input
// stays distinct from a malformed sequence.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// One code page, immutable once built. For a single-byte page: the character of each byte and
// the byte of each BMP character (0 = none, except for U+0000).
struct CodePageTable {
  TCodePageUpperTable Folding;  // the page's identifier and its upper-casing of every byte
  // When set, ToUnicode and FromUnicode stay all zero, so callers test this flag before using them
  // or Encode.
  bool Utf8 = false;
  std::array<char16_t, 256> ToUnicode{};
  std::array<std::uint8_t, 65536> FromUnicode{};

  // The byte of c, or '?' when the page cannot represent it.
  [[nodiscard]] char Encode(char32_t c) const noexcept {
    // U+0000 is answered here because a 0 in FromUnicode means "no byte" and would turn it into
    // '?'.
    if (c == 0) return '\0';
    // Keeps the index below within the 65536 entries.
    if (c > 0xFFFF) return '?';
    const std::uint8_t byte = FromUnicode[c];
    return byte != 0 ? static_cast<char>(byte) : '?';
  }
};

// Every table built so far (kept until unload, so a table in use never goes away), and the
// current one.
class CodePageRegistry {
 public:
  const CodePageTable& Current() {
    // The acquire pairs with the release in Publish: a thread that sees the pointer also sees the
    // finished table behind it.
    const CodePageTable* table = Current_.load(std::memory_order_acquire);
    if (table != nullptr) return *table;
    const std::scoped_lock lock(Mutex_);
    // Another thread may have published while this one waited for the lock. The mutex already
    // orders the two, so a relaxed load is enough.
    table = Current_.load(std::memory_order_relaxed);
    if (table == nullptr) {
      table = Initial();
      Publish(table);
    }
    return *table;
  }

  bool Select(std::uint32_t id) {
    const std::scoped_lock lock(Mutex_);
    // Loading comes before publishing, so an identifier that cannot be loaded leaves the current
    // page untouched.
    const CodePageTable* table = Load(id);
    if (table == nullptr) return false;
    Publish(table);
    return true;
  }

 private:
  // Called with Mutex_ held, which keeps the pointer and the identifier from being stored in
  // different orders by two threads. The identifier may be relaxed because nobody reaches a table
  // through it.
  void Publish(const CodePageTable* table) {
    Current_.store(table, std::memory_order_release);
    code_page_detail::gCurrentId.store(table->Folding.CodePage, std::memory_order_relaxed);
  }

  // Called with Mutex_ held. A candidate that cannot be loaded falls through to the next, and the
  // last one, ASCII, is built without asking the platform, so the result is not null and Current
  // may dereference it.
  const CodePageTable* Initial() {
    const std::string setting = platform::GetEnvironmentVariable("TAMSORA_ACP");
    std::int64_t id = 0;
    // The upper bound makes the cast to 32 bits lossless. Zero is refused because gCurrentId uses
    // it for "not chosen yet".
    if (TryStrToInt64(setting, id) && id > 0 && id <= 0xFFFFFFFF) {
      if (const CodePageTable* table = Load(static_cast<std::uint32_t>(id))) return table;
    }
    if (const std::uint32_t locale = CodePageFromCodeSet(platform::LocaleCodeSet())) {
      if (const CodePageTable* table = Load(locale)) return table;
    }
    return Load(kCodePageAscii);
  }

  // The table of id, built on first use; null when the system cannot provide it.
  const CodePageTable* Load(std::uint32_t id) {
    // The caller must hold Mutex_, since the push_back below can move the vector's storage. The
    // tables themselves stay where they are because the vector holds only pointers to them.
    for (const auto& table : Tables_) {
      if (table->Folding.CodePage == id) return table.get();
    }
    auto table = std::make_unique<CodePageTable>();
    table->Folding.CodePage = id;
    if (id == kCodePageUtf8) {
      table->Utf8 = true;
      for (unsigned b = 0; b < 256; ++b) {
        // Bytes from 0x80 up belong to multi-byte sequences, so folding them one by one would
        // corrupt the text.
        table->Folding.Upper[b] =
            static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
      }
    } else {
      std::array<char32_t, 256> characters{};
      if (id == kCodePageAscii) {
        for (unsigned b = 0; b < 256; ++b) characters[b] = b < 0x80 ? b : platform::kUnmappedByte;
      } else if (!platform::LoadSingleByteTable(IconvName(id), characters)) {
        // Nothing has been added to Tables_ yet, so the unfinished table is freed and a later
        // request for this identifier tries again.
        return nullptr;
      }
      for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = characters[b];
        const bool mapped = c <= 0xFFFF && c != kReplacement;  // kUnmappedByte is above
        table->ToUnicode[b] =
            mapped ? static_cast<char16_t>(c) : static_cast<char16_t>(kReplacement);
        // When two bytes stand for the same character, the lower byte wins, and encoding gives
        // that one. U+0000 is left out to keep 0 meaning "none".
        if (mapped && c != 0 && table->FromUnicode[c] == 0) {
          table->FromUnicode[c] = static_cast<std::uint8_t>(b);
        }
      }
      // Needs its own pass because the upper-case byte may come later in the page: in KOI8-R 0xC1
      // folds to 0xE1, which the loop above would not have entered yet. A byte whose upper-case
      // form is missing from the page keeps its own value.
      for (unsigned b = 0; b < 256; ++b) {
        table->Folding.Upper[b] = static_cast<unsigned char>(b);
        const char32_t c = table->ToUnicode[b];
        if (c == kReplacement) continue;
        const char32_t upper = platform::UpperCaseCodePoint(c);
        if (upper != c && upper <= 0xFFFF && table->FromUnicode[upper] != 0) {
          table->Folding.Upper[b] = table->FromUnicode[upper];
        }
      }
    }
    Tables_.push_back(std::move(table));
    return Tables_.back().get();
  }

  static std::string IconvName(std::uint32_t id) {
    // The inverse of the numbering in CodePageFromCodeSet: 28591 gives ISO-8859-1 and 28606 gives
    // ISO-8859-16.
    if (id > 28590 && id <= 28606) return "ISO-8859-" + IntToStr(id - 28590);
    if (id == 20866) return "KOI8-R";
    if (id == 21866) return "KOI8-U";
    return "CP" + IntToStr(id);
  }

  std::mutex Mutex_;
  std::vector<std::unique_ptr<CodePageTable>> Tables_;
  std::atomic<const CodePageTable*> Current_{nullptr};
};

CodePageRegistry& Registry() {
  // Built on the first call, which the language makes thread-safe.
  static CodePageRegistry registry;
  return registry;
}

// The code point at text[i] and the index after it; kInvalid (advancing one byte) when the
// bytes there are not a valid UTF-8 sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) noexcept {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. The mask keeps the
  // payload bits, so E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1FU;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0FU;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07U;
    minimum = 0x10000;
  } else {
    ++i;
    return kInvalid;
  }
  // A sequence cut off by the end of the text costs one byte per call, so a trailing E2 82 yields
  // kInvalid twice.
  if (i + length > text.size()) {
    ++i;
    return kInvalid;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0U) != 0x80U) {
      // Skips only the lead byte, so the byte that broke the sequence is decoded in its own right:
      // E2 41 gives kInvalid and then 'A'.
      ++i;
      return kInvalid;
    }
    c = (c << 6) | (next & 0x3FU);
  }
  // Catches what the lead byte alone cannot: E0 80 80 is overlong, ED A0 80 is the surrogate
  // U+D800 and F4 90 80 80 is 0x110000.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += length;
  return c;
}

// The code point at text[i]; kInvalid for an unpaired surrogate (advancing one unit).
char32_t DecodeUtf16(std::u16string_view text, std::size_t& i) noexcept {
  const char32_t unit = text[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  // A high surrogate without a low one after it leaves the next unit unread for the following
  // call.
  if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    const char32_t low = text[i++];
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  return kInvalid;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// text decoded by Decode and encoded again by Append, each invalid sequence as U+FFFD.
template <class Out, auto Decode, auto Append, class In>
Out Transcode(In text) {
  Out out;
  // Enough for UTF-8 to UTF-16, which never needs more units than bytes. In the other direction a
  // unit can take three bytes and the string grows as needed.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = Decode(text, i);
    Append(out, c == kInvalid ? kReplacement : c);
  }
  return out;
}

}  // namespace

namespace code_page_detail {
std::atomic<std::uint32_t> gCurrentId{0};
std::uint32_t ChooseCodePage() { return Registry().Current().Folding.CodePage; }
}  // namespace code_page_detail

const TCodePageUpperTable& CodePageUpperTable() { return Registry().Current().Folding; }

void SetAnsiCodePage(std::uint32_t codePage) {
  if (!Registry().Select(codePage)) {
    throw EConvertError("Code page " + UIntToStr(codePage) + " is not supported");
  }
}

std::uint32_t CodePageFromCodeSet(std::string_view codeSet) noexcept {
  // Holds the name in upper case without separators, so "iso_8859-15" becomes "ISO885915" and ends
  // as 28605. A name that needs more than 32 characters is treated as unknown.
  char normal[32];
  std::size_t length = 0;
  for (const char raw : codeSet) {
    if (raw == '-' || raw == '_') continue;
    if (length == sizeof normal) return 0;
    normal[length++] = raw >= 'a' && raw <= 'z' ? static_cast<char>(raw - 'a' + 'A') : raw;
  }
  const std::string_view name(normal, length);
  if (name == "UTF8") return kCodePageUtf8;
  if (name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII") return kCodePageAscii;
  if (name == "KOI8R") return 20866;
  if (name == "KOI8U") return 21866;
  std::int32_t number = 0;
  if (name.starts_with("ISO8859") && TryStrToInt(name.substr(7), number) && number >= 1 &&
      number <= 16) {
    return static_cast<std::uint32_t>(28590 + number);
  }
  for (const std::string_view prefix : {"WINDOWS", "CP", "IBM"}) {
    if (name.starts_with(prefix) && TryStrToInt(name.substr(prefix.size()), number) && number > 0) {
      return static_cast<std::uint32_t>(number);
    }
  }
  return 0;
}

std::string AnsiToUtf8(std::string_view text) {
  const CodePageTable& table = Registry().Current();
  if (table.Utf8) return std::string(text);
  // Measures first so that the output is allocated once. Three bytes is the maximum because
  // ToUnicode holds single UTF-16 units, and an undefined byte takes three as U+FFFD.
  std::size_t length = 0;
  for (const char byte : text) {
    const char16_t c = table.ToUnicode[static_cast<unsigned char>(byte)];
    length += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  }
  std::string out;
  out.reserve(length);
  for (const char byte : text) AppendUtf8(out, table.ToUnicode[static_cast<unsigned char>(byte)]);
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  const CodePageTable& table = Registry().Current();
  if (table.Utf8) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = DecodeUtf8(text, i);
    out.push_back(c == kInvalid ? '?' : table.Encode(c));
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
  const CodePageTable& table = Registry().Current();
  if (table.Utf8) return Utf8ToUtf16(text);
  std::u16string out;
  out.reserve(text.size());
  for (const char byte : text) out.push_back(table.ToUnicode[static_cast<unsigned char>(byte)]);
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  const CodePageTable& table = Registry().Current();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = DecodeUtf16(text, i);
    // Must come before the encoders, as AppendUtf8 does not check its argument's range.
    if (c == kInvalid) {
      out.push_back('?');
    } else if (table.Utf8) {
      AppendUtf8(out, c);
    } else {
      out.push_back(table.Encode(c));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  return Transcode<std::u16string, DecodeUtf8, AppendUtf16>(text);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return Transcode<std::string, DecodeUtf16, AppendUtf8>(text);
}

void AnsiUpperBuffer(char* buffer, std::size_t length) noexcept {
  const CodePageTable* table = nullptr;
  try {
    table = &Registry().Current();
  } catch (...) {  // the first use could not allocate its table: fold ASCII only
    for (std::size_t i = 0; i < length; ++i) {
      if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = static_cast<char>(buffer[i] - 32);
    }
    return;
  }
  for (std::size_t i = 0; i < length; ++i) {
    buffer[i] = static_cast<char>(table->Folding.Upper[static_cast<unsigned char>(buffer[i])]);
  }
}

std::string AnsiUpperCase(std::string_view text) {
  const CodePageTable& table = Registry().Current();
  if (!table.Utf8) {
    std::string out(text);
    // Single-byte folding replaces byte for byte, so the copy keeps its length and can be changed
    // in place.
    AnsiUpperBuffer(out.data(), out.size());
    return out;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = DecodeUtf8(text, i);
    if (c == kInvalid) {
      // An invalid result advances exactly one byte, so the byte at start is all that was
      // consumed.
      out.push_back(text[start]);
    } else {
      AppendUtf8(out, platform::UpperCaseCodePoint(c));
    }
  }
  return out;
}

}  // namespace tamsora::runtime
