/*
 * Keeps the shell's lines in a file between sessions and spots text that may carry a secret. The
 * constructor picks the path and opens the file once; Entries and Append then work on that one
 * open file, a line per entry. Append does not call MayHoldSecret, so its caller has to make that
 * check first.
 */
#include "shell_history.h"

#include <cstdlib>
#include <optional>
#include <sstream>

#include "runtime/ascii_case.h"

namespace tamsora::tool {

namespace {

// The largest history file read back, in bytes.
constexpr std::size_t kMaxHistoryBytes = std::size_t{1} << 20;

std::string HistoryPath() {
  if (const char* path = std::getenv("TAMSORA_HISTORY"); path != nullptr && *path != '\0') {
    return path;
  }
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.tamsora_history" : "";
}

bool IsWordByte(char c) {
  // The cast comes first because isalnum is undefined for negative char values. Bytes from 0x80 up
  // count as word bytes, so a UTF-8 letter never splits a word.
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || byte == '_' || byte >= 0x80;
}

}  // namespace

bool MayHoldSecret(const std::string& text) {
  static const char* const kWords[] = {"key",     "rekey",    "hexkey", "hexrekey",
                                       "textkey", "password", "passwd"};
  for (std::size_t at = 0; at < text.size();) {
    if (!IsWordByte(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && IsWordByte(text[end])) ++end;
    const std::string_view word(text.data() + at, end - at);
    for (const char* secret : kWords) {
      if (runtime::SameTextAscii(word, secret)) return true;
    }
    at = end;
  }
  return false;
}

TShellHistory::TShellHistory() : Path_(HistoryPath()) {
  // Without a path the history stays off and Warning_ stays empty.
  if (Path_.empty()) return;
  if (!File_.Open(Path_, true)) {
    Warning_ = "the history is off: \"" + Path_ +
               "\" is no regular file of yours that only you may read and write";
  }
}

std::vector<std::string> TShellHistory::Entries() const {
  std::vector<std::string> entries;
  const std::optional<std::string> content = File_.ReadUpTo(kMaxHistoryBytes);
  if (!content) return entries;  // none, or more than is read back
  std::istringstream lines(*content);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) entries.push_back(std::move(line));
  }
  if (entries.size() > kKeptEntries) {
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kKeptEntries));
  }
  return entries;
}

void TShellHistory::Append(const std::string& line) {
  // A line break inside would come back from Entries as several entries.
  if (!File_.IsOpen() || line.empty() || line.find('\n') != std::string::npos) return;
  const std::string entry = line + "\n";
  (void)File_.Write(entry.data(), entry.size());  // a history that cannot grow is no failure
}

}  // namespace tamsora::tool
