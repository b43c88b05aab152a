// A script: SQL text holding several statements, cut where the provider's engine ends them
// (runtime/sql_statements.h, by the provider's dialect) and run one statement at a time through
// ExecSQL, which runs the first statement of a text only. Used by one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tamsora/args.h"
#include "tamsora/data_provider.h"
#include "tool_error.h"

namespace tamsora::tool {

// The statements of text, in order, by the rules of provider's dialect.
[[nodiscard]] std::vector<std::string> ScriptStatements(IDataProvider& provider,
                                                        const std::string& text);

// The first line of statement, shortened, to name it in a message.
[[nodiscard]] std::string FirstLine(const std::string& statement);

// The failure of statement number (counted from 1 in its script) for reason: a TToolError (data)
// that names the statement by its number and first line, the reason after it.
[[nodiscard]] TToolError StatementFailure(const std::string& statement, std::size_t number,
                                          const std::string& reason);

}  // namespace tamsora::tool
