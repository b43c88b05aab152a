// Text of XML data packets: whether bytes are well-formed UTF-8, the encoding a packet's XML
// declaration names, and attribute text with its entity references (&lt; &gt; &amp; &quot;
// &apos;) and character references (&#N; &#xN;, a high and a low surrogate in a row making one
// character) decoded. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsora::clientdata {

// How the text of one packet is read.
struct TReadContext {
  bool Utf8 = false;           // the packet's form
  bool ConvertToAnsi = false;  // UTF-8 packet, 8-bit code page other than UTF-8
};

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view text);
// True when the XML declaration at the start of text names UTF-8.
[[nodiscard]] bool DeclaresUtf8(std::string_view text);
// Replaces out with the decoded text of raw in the packet's own encoding; false for a bad
// reference (out then holds part of the text).
[[nodiscard]] bool DecodeRawInto(std::string_view raw, const TReadContext& context,
                                 std::string& out);
// The decoded text of raw in the packet's own encoding; nullopt for a bad reference.
[[nodiscard]] std::optional<std::string> DecodeRaw(std::string_view raw,
                                                   const TReadContext& context);
// The decoded 8-bit text of raw, in the module's code page; nullopt for a bad reference.
[[nodiscard]] std::optional<std::string> DecodeText(std::string_view raw,
                                                    const TReadContext& context);
// The decoded text of raw as UTF-16; nullopt for a bad reference.
[[nodiscard]] std::optional<std::u16string> DecodeWide(std::string_view raw,
                                                       const TReadContext& context);

}  // namespace tamsora::clientdata
