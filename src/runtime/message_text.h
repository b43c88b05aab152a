// How a message quotes a text that came from outside (a statement, an ID, an engine's message):
// whole when it is short, cut when it is long, so that no input makes a message of megabytes.
// Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsora::runtime {

// The most bytes of an outside text that a message carries.
inline constexpr std::size_t kMaxTextInMessage = 1024;

// text as a message quotes it: unchanged when it holds at most kMaxTextInMessage bytes and no
// zero byte; otherwise each zero byte written as the two characters \0, and a longer text cut
// to its first kMaxTextInMessage bytes (never inside a UTF-8 sequence) followed by the marker
// "... [cut, N bytes in all]" with N the length of text.
[[nodiscard]] std::string TextForMessage(std::string_view text);

}  // namespace tamsora::runtime
