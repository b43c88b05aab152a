/*
 * Splits a verbose libpq connection message into its SQLSTATE and a readable reason. It goes line
 * by line, drops the source location lines, cuts the state out where one is found and keeps other
 * lines unchanged.
 */
#include "postgres/connection_failure.h"

#include <cstddef>

namespace tamsora::postgres {

namespace {

// The verbose form puts "XXXXX: " (five digits or capital letters) after the severity's ":  ".
constexpr std::string_view kSeverityEnd = ":  ";
constexpr std::size_t kStateLength = 5;
constexpr std::string_view kLocation = "LOCATION:  ";

bool IsStateCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The position of the SQLSTATE in line, or npos.
std::size_t StateAt(std::string_view line) {
  // In "FATAL:  28P01: text" the separator is at 5 and the state at 8, followed by ": " at 13. A
  // separator without a state after it moves the search on.
  for (std::size_t at = line.find(kSeverityEnd); at != std::string_view::npos;
       at = line.find(kSeverityEnd, at + 1)) {
    const std::size_t state = at + kSeverityEnd.size();
    // Five characters and ": " must still fit; a later separator would leave even less room.
    if (line.size() < state + kStateLength + 2) return std::string_view::npos;
    bool isState = line.compare(state + kStateLength, 2, ": ") == 0;
    for (std::size_t i = 0; isState && i < kStateLength; ++i) {
      isState = IsStateCharacter(line[state + i]);
    }
    if (isState) return state;
  }
  return std::string_view::npos;
}

}  // namespace

TConnectionFailure ReadConnectionFailure(std::string_view verboseMessage) {
  TConnectionFailure failure;
  std::size_t start = 0;
  while (start < verboseMessage.size()) {
    std::size_t end = verboseMessage.find('\n', start);
    if (end == std::string_view::npos) end = verboseMessage.size();
    std::string_view line = verboseMessage.substr(start, end - start);
    const bool lastLine = end == verboseMessage.size();
    start = end + 1;
    if (line.starts_with(kLocation)) continue;
    const std::size_t state = StateAt(line);
    if (state == std::string_view::npos) {
      failure.Reason.append(line);
    } else {
      // If several lines carry a state, the last one is kept, while the reasons of all of them are
      // joined.
      failure.SQLState.assign(line.substr(state, kStateLength));
      failure.Reason.append(line.substr(0, state));
      failure.Reason.append(line.substr(state + kStateLength + 2));
    }
    if (!lastLine) failure.Reason += '\n';
  }
  return failure;
}

}  // namespace tamsora::postgres
