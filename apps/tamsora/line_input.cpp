#include "line_input.h"

#include <editline/readline.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace tamsora::tool {

TLineInput::TLineInput(bool interactive) : Interactive_(interactive) {
  if (Interactive_) using_history();
}

TLineInput::~TLineInput() {
  if (Interactive_) clear_history();
}

std::optional<std::string> TLineInput::ReadLine(const std::string& prompt) {
  if (!Interactive_) {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  const std::unique_ptr<char, decltype(&std::free)> line(readline(prompt.c_str()), &std::free);
  if (line == nullptr) return std::nullopt;
  return std::string(line.get());
}

void TLineInput::Remember(const std::string& line) {
  if (Interactive_ && !line.empty()) add_history(line.c_str());
}

}  // namespace tamsora::tool
