/*
 * Folds a message into one line by copying the non-empty runs between its line breaks.
 */
#include "tool_error.h"

namespace tamsora::tool {

std::string OneLine(const std::string& message) {
  std::string line;
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find_first_of("\r\n", start);
    if (end == std::string::npos) end = message.size();
    // The empty run inside "\r\n" adds no separator: "a\r\nb" gives "a: b".
    if (end > start) {
      if (!line.empty()) line += (line.back() == '.' || line.back() == ':') ? " " : ": ";
      line.append(message, start, end - start);
    }
    start = end + 1;
  }
  return line;
}

}  // namespace tamsora::tool
