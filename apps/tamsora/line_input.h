// The lines the shell reads: from a terminal through the line editor (editing keys and the
// history of the lines entered), otherwise plainly from standard input without prompts. The
// history is kept in a file of the user's own (shell_history.h). Used by one thread.
#pragma once

#include <optional>
#include <string>

namespace tamsora::tool {

class TLineInput {
 public:
  // interactive: read through the line editor with prompts.
  explicit TLineInput(bool interactive);
  ~TLineInput();
  TLineInput(const TLineInput&) = delete;
  TLineInput& operator=(const TLineInput&) = delete;

  [[nodiscard]] bool Interactive() const { return Interactive_; }
  // The next line without its line end; nothing at the end of the input.
  [[nodiscard]] std::optional<std::string> ReadLine(const std::string& prompt);
  // Adds line to the editor's history of this session (interactive only).
  void Remember(const std::string& line);

 private:
  bool Interactive_;
};

}  // namespace tamsora::tool
