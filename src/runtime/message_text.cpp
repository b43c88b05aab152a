#include "runtime/message_text.h"

namespace tamsora::runtime {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// Where to cut text so that at most limit bytes stay and no UTF-8 sequence is split: before the
// lead byte of a sequence that would be cut short. Text in a single-byte code page loses at most
// three more bytes this way.
std::size_t CutPosition(std::string_view text, std::size_t limit) {
  std::size_t cut = limit;
  for (int step = 0; step < 3 && cut > 0 && IsUtf8Continuation(text[cut]); ++step) --cut;
  if (!IsUtf8Continuation(text[cut])) return cut;
  return limit;  // not UTF-8 at this point: cut where the limit falls
}

}  // namespace

std::string TextForMessage(std::string_view text) {
  const bool cut = text.size() > kMaxTextInMessage;
  const std::string_view kept = cut ? text.substr(0, CutPosition(text, kMaxTextInMessage)) : text;
  std::string quoted;
  quoted.reserve(kept.size() + 48);
  for (const char c : kept) {
    if (c == '\0') {
      quoted += "\\0";
    } else {
      quoted += c;
    }
  }
  if (cut) {
    quoted += "... [cut, ";
    quoted += std::to_string(text.size());
    quoted += " bytes in all]";
  }
  return quoted;
}

}  // namespace tamsora::runtime
