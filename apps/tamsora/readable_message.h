// The tool's form of an error message it writes: on one line (OneLine), with what a user acts
// on first. Pure function.
#pragma once

#include <string>

namespace tamsora::tool {

// message as the tool writes it after "tamsora: " (a message that has been through it already
// comes back as it is):
//   - a statement's generic engine error ("Error [1]: SQL error or missing database.") puts the
//     engine's own text first: "near "selct": syntax error; Error executing SQL. Error [1]: ...";
//   - a wrong number of --arg values for the statement's parameters is said in the tool's words
//     first;
//   - the engine's error 26 (a file that is no database, or not with this key) adds how the key
//     is given;
//   - "Load sqlite library failed." is followed by a blank before the library's name;
// then OneLine.
[[nodiscard]] std::string ReadableMessage(const std::string& message);

}  // namespace tamsora::tool
