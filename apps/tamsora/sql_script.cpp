/*
 * Cuts a script into statements and words the error for one that fails. ScriptStatements does the
 * cutting in the provider's dialect, and StatementFailure quotes the statement through FirstLine,
 * so the quoted SQL stays short however long the statement is.
 */
#include "sql_script.h"

#include "runtime/sql_statements.h"
#include "tamsora/sql_dialect.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

// The longest first line a message quotes, in bytes.
constexpr std::size_t kQuotedLineBytes = 60;

}  // namespace

std::vector<std::string> ScriptStatements(IDataProvider& provider, const std::string& text) {
  runtime::TSQLStatementSplitter splitter(DialectOf(provider));
  splitter.Feed(text);
  splitter.Finish();
  std::vector<std::string> statements;
  while (auto statement = splitter.TakeStatement()) statements.push_back(std::move(*statement));
  return statements;
}

std::string FirstLine(const std::string& statement) {
  std::string line = statement.substr(0, statement.find_first_of("\r\n"));
  // line.size() is still the offset of the first line break here, so this looks for text on later
  // lines: "a\n" has none, "a\nb" has.
  bool more = statement.find_first_not_of(" \t\r\n", line.size()) != std::string::npos;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.size() > kQuotedLineBytes) {
    // A character on bytes 59 and 60 moves the cut to 59 and is dropped whole.
    std::size_t cut = kQuotedLineBytes;
    // Never inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0U) == 0x80U) --cut;
    line.resize(cut);
    more = true;
  }
  return more ? line + " ..." : line;
}

TToolError StatementFailure(const std::string& statement, std::size_t number,
                            const std::string& reason) {
  return TToolError(kExitDataError, "statement " + std::to_string(number) + " (" +
                                        FirstLine(statement) + ") failed: " + reason);
}

}  // namespace tamsora::tool
