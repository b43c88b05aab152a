#include "readable_message.h"

#include <algorithm>
#include <regex>
#include <string_view>
#include <vector>

#include "tool_error.h"

namespace tamsora::tool {

namespace {

constexpr std::string_view kGenericError = "Error [1]: SQL error or missing database.";
constexpr std::string_view kLoadFailure = "Load sqlite library failed.";

std::vector<std::string> Lines(const std::string& message) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find_first_of("\r\n", start);
    if (end == std::string::npos) end = message.size();
    lines.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether text holds its double quotes in pairs; with sql, those inside '...' literals (the
// statement's strings) are not counted.
bool QuotesPaired(std::string_view text, bool sql) {
  bool inLiteral = false;
  std::size_t quotes = 0;
  for (const char c : text) {
    if (sql && c == '\'') inLiteral = !inLiteral;  // a doubled '' closes and opens again
    if (c == '"' && !inLiteral) ++quotes;
  }
  return quotes % 2 == 0 && !inLiteral;
}

// Splits `"sql": engine text` at the first `": ` that leaves paired double quotes both in the
// quoted statement and in the engine text: the statement's length (with its quotes), or 0 when
// no split is certain.
std::size_t QuotedStatementLength(const std::string& line) {
  if (line.empty() || line.front() != '"') return 0;
  const std::string_view text(line);
  for (std::size_t at = line.find("\": ", 1); at != std::string::npos;
       at = line.find("\": ", at + 1)) {
    if (QuotesPaired(text.substr(1, at - 1), true) && QuotesPaired(text.substr(at + 3), false)) {
      return at + 1;
    }
  }
  return 0;
}

// "N parameter" or "N parameters".
std::string Counted(const std::string& count, const char* noun) {
  return count + " " + noun + (count == "1" ? "" : "s");
}

// text with the providers' refusal of a wrong number of arguments (the SQLite provider's "The
// statement has N parameters, M arguments were given", the server's "bind message supplies M
// parameters, but prepared statement ... requires N") replaced by the tool's own, in terms of
// its --arg option.
std::string ArgumentCountMessage(const std::string& text) {
  static const std::regex kLocal(
      "The statement has ([0-9]+) parameters?, ([0-9]+) arguments? "
      "(were|was) given");
  static const std::regex kServer(
      "bind message supplies ([0-9]+) parameters?, but prepared statement \"[^\"]*\" requires "
      "([0-9]+)");
  static constexpr std::string_view kAdvice = "give one --arg for each parameter";
  if (text.find(kAdvice) != std::string::npos) return text;  // said in the tool's words already
  std::smatch found;
  std::string parameters;
  std::string arguments;
  if (std::regex_search(text, found, kLocal)) {
    parameters = found[1];
    arguments = found[2];
  } else if (std::regex_search(text, found, kServer)) {
    parameters = found[2];
    arguments = found[1];
  } else {
    return text;
  }
  return "the statement has " + Counted(parameters, "parameter") + " and " +
         Counted(arguments, "--arg value") + " " + (arguments == "1" ? "was" : "were") +
         " given: " + std::string(kAdvice) + "\r" + text;
}

}  // namespace

std::string ReadableMessage(const std::string& message) {
  std::string text = message;
  if (const std::size_t load = text.find(kLoadFailure); load != std::string::npos) {
    const std::size_t after = load + kLoadFailure.size();
    if (after < text.size() && text[after] != ' ' && text[after] != '\r' && text[after] != '\n') {
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(after), ' ');
    }
  }
  std::vector<std::string> lines = Lines(text);
  if (lines.size() >= 3 && lines[1] == kGenericError) {
    if (const std::size_t quoted = QuotedStatementLength(lines[2]); quoted > 0) {
      const std::string engine = lines[2].substr(quoted + 2);
      lines[2].resize(quoted);
      text = engine;
      text += '.';
      for (const std::string& line : lines) {
        text += '\r';
        text += line;
      }
    }
  }
  text = ArgumentCountMessage(text);
  if (text.find("Error [26]: ") != std::string::npos) {
    text +=
        " (is the key right? the tool takes it from TAMSORA_KEY, or from a prompt with "
        "--ask-key)";
  }
  return OneLine(text);
}

}  // namespace tamsora::tool
