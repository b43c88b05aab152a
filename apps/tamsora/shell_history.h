// The shell's history file: $TAMSORA_HISTORY, else ~/.tamsora_history. It is created for its
// owner only (0600) and taken only when it is a regular file of this user that nobody else may
// read or write, never through a symbolic link (platform/append_file.h); each entry is appended
// as one line. Statements that may carry a key or a password are never written to it. Used by
// one thread.
#pragma once

#include <string>
#include <vector>

#include "platform/append_file.h"

namespace tamsora::tool {

class TShellHistory {
 public:
  // Opens the file; a file that cannot be taken leaves the history off (nothing is read or
  // written) and Warning() says why.
  TShellHistory();

  // The entries of earlier sessions, oldest first (the last kKeptEntries of them).
  [[nodiscard]] std::vector<std::string> Entries() const;
  // Appends line as an entry.
  void Append(const std::string& line);
  [[nodiscard]] const std::string& Warning() const { return Warning_; }

  // The entries read back from a file, at most.
  static constexpr std::size_t kKeptEntries = 1000;

 private:
  std::string Path_;
  platform::TAppendFile File_;
  std::string Warning_;
};

// True when text may hold a secret (a key pragma, an attached database's key, a role's
// password): then neither it nor any line of it is kept in the history.
[[nodiscard]] bool MayHoldSecret(const std::string& text);

}  // namespace tamsora::tool
