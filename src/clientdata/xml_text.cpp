// Text of XML data packets: UTF-8 checks, the declared encoding, and attribute text with its
// entity and character references decoded.
#include "clientdata/xml_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "runtime/ascii_case.h"
#include "runtime/code_page.h"

namespace tamsora::clientdata {

namespace {

// Encodes cp in one to four bytes without checking it, so callers must pass at most 0x10FFFF and
// no surrogate. 0x20AC, for example, becomes E2 82 AC: the top four bits go into the lead byte,
// then six bits into each following byte.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A character past 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
// ten bits give 0xD83D and lower ten 0xDE00. A lone surrogate is below 0x10000 and is appended
// unchanged.
void AppendUnits(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Splits raw attribute text into literal runs and character references (a high and a low
// surrogate reference in a row make one character). Returns false for a bad reference.
template <class Literal, class Character>
bool ScanEscapes(std::string_view raw, const Literal& literal, const Character& character) {
  std::size_t start = 0;
  std::uint32_t pendingHigh = 0;  // a high surrogate waiting for its low half; 0: none
  // Hands on a high surrogate whose low half did not follow. It has to run before any later text
  // is delivered, or the output would lose its source order.
  const auto flushHigh = [&] {
    if (pendingHigh != 0) character(pendingHigh);
    pendingHigh = 0;
  };
  while (true) {
    const std::size_t amp = raw.find('&', start);
    if (amp == std::string_view::npos) {
      if (start < raw.size()) flushHigh();
      if (start < raw.size()) literal(raw.substr(start));
      break;
    }
    if (amp > start) {
      flushHigh();
      literal(raw.substr(start, amp - start));
    }
    const std::size_t semi = raw.find(';', amp);
    // The reference must close within 12 characters of its '&', which leaves at most 11 for the
    // name. A bare '&' therefore makes the whole text fail instead of being taken literally.
    if (semi == std::string_view::npos || semi - amp > 12) return false;
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    std::uint32_t cp = 0;
    if (name == "lt") {
      cp = '<';
    } else if (name == "gt") {
      cp = '>';
    } else if (name == "amp") {
      cp = '&';
    } else if (name == "quot") {
      cp = '"';
    } else if (name == "apos") {
      cp = '\'';
    } else if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      // Parsing into an unsigned value accepts neither a sign nor a second prefix, and a number
      // beyond 32 bits sets ec. The test of ptr rejects trailing characters, as in "&#12a;", and
      // the test for empty digits catches "&#x;".
      const auto result =
          std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || result.ec != std::errc() ||
          result.ptr != digits.data() + digits.size() || cp > 0x10FFFF) {
        return false;
      }
    } else {
      return false;
    }
    // The halves 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any literal text
    // between two references has already flushed the high half, so only adjacent references
    // combine.
    if (pendingHigh != 0 && cp >= 0xDC00 && cp <= 0xDFFF) {
      character(0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
      pendingHigh = 0;
    } else {
      // A second high surrogate in a row sends the first one out alone and takes its place. A low
      // surrogate with nothing pending goes straight to character.
      flushHigh();
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        pendingHigh = cp;
      } else {
        character(cp);
      }
    }
    start = semi + 1;
  }
  flushHigh();
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    // ASCII bytes have a clear top bit, so ORing four words tests 32 bytes at once. A block with
    // any other byte falls through to the 8-byte test and then to decoding a single character,
    // after which the wide test is tried again.
    if (end - p >= 32) {
      std::uint64_t chunk[4];
      std::memcpy(chunk, p, 32);
      if (((chunk[0] | chunk[1] | chunk[2] | chunk[3]) & 0x8080808080808080ULL) == 0) {
        p += 32;
        continue;
      }
    }
    if (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if ((chunk & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    std::uint32_t cp = 0;
    // The lead bytes 0xC0 and 0xC1 are excluded because they could only encode values below 0x80.
    // This is why two-byte sequences need no range check later.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1FU;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0FU;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07U;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; the test also keeps the reads of p[k]
    // inside the buffer.
    if (end - p < length) return false;
    for (int k = 1; k < length; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[k] & 0x3FU);
    }
    // E0 80 80 yields 0 and is overlong, ED A0 80 yields the surrogate 0xD800, and F4 90 80 80
    // yields 0x110000, past the last code point.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    p += length;
  }
  return true;
}

// True when the XML declaration at the start of text names UTF-8.
bool DeclaresUtf8(std::string_view text) {
  // The declaration must begin at the very first byte, so a byte order mark or blank before it
  // gives false.
  if (!text.starts_with("<?xml")) return false;
  // Looking at no more than 1024 bytes bounds the search when the declaration is never closed.
  const std::size_t end = text.substr(0, 1024).find("?>");
  if (end == std::string_view::npos) return false;
  const std::string_view declaration = text.substr(0, end);
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return false;
  std::string_view rest = declaration.substr(at + 8);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=')) rest.remove_prefix(1);
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return false;
  // The value ends at the same kind of quote that opened it. For "UTF-8" in quotes close is 6,
  // which leaves five characters to compare.
  const std::size_t close = rest.find(rest.front(), 1);
  return close != std::string_view::npos &&
         runtime::SameTextAscii(rest.substr(1, close - 1), "UTF-8");
}

// Replaces out with the decoded text of raw in the packet's own encoding; false for a bad
// reference (out then holds part of the text).
bool DecodeRawInto(std::string_view raw, const TReadContext& context, std::string& out) {
  out.clear();
  if (raw.find('&') == std::string_view::npos) {
    out.assign(raw);
    return true;
  }
  return ScanEscapes(
      raw, [&](std::string_view text) { out += text; },
      [&](std::uint32_t cp) {
        if (context.Utf8) {
          // A lone surrogate has no valid UTF-8 form, so a question mark stands in for it.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = '?';
          AppendUtf8(out, cp);
        } else if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else {
          // The code page conversion takes UTF-16, so a character past 0xFFFF is passed as a
          // complete pair.
          std::u16string units;
          AppendUnits(units, cp);
          out += runtime::Utf16ToAnsi(units);
        }
      });
}

// The decoded text of raw in the packet's own encoding (names and match keys).
std::optional<std::string> DecodeRaw(std::string_view raw, const TReadContext& context) {
  std::string out;
  if (!DecodeRawInto(raw, context, out)) return std::nullopt;
  return out;
}

// The decoded 8-bit text of raw, in the module's code page.
std::optional<std::string> DecodeText(std::string_view raw, const TReadContext& context) {
  // Conversion comes after decoding, so characters written as references are converted together
  // with the literal ones.
  std::optional<std::string> text = DecodeRaw(raw, context);
  if (text && context.ConvertToAnsi) return runtime::Utf8ToAnsi(*text);
  return text;
}

// Literal runs are converted separately. This cannot cut a UTF-8 sequence, since '&' and ';' never
// occur inside one. Unlike DecodeRawInto, a lone surrogate reference is kept as its own unit.
std::optional<std::u16string> DecodeWide(std::string_view raw, const TReadContext& context) {
  std::u16string out;
  const bool ok = ScanEscapes(
      raw,
      [&](std::string_view text) {
        out += context.Utf8 ? runtime::Utf8ToUtf16(text) : runtime::AnsiToUtf16(text);
      },
      [&](std::uint32_t cp) { AppendUnits(out, cp); });
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace tamsora::clientdata
