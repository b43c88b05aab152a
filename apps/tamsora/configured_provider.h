// What the tool reads from a host configuration file itself, before the module makes any of the
// objects: the provider that a configured connection or data control works on (the tool gives
// that provider its key and log sink first, so that the connection's initializer already runs
// with them), and the statements of a data control's SQL map (so that a statement that cannot
// run is refused before the connection is made). Used by one
// thread.
#pragma once

#include <string>
#include <vector>

namespace tamsora::tool {

// The "ProviderID" of the connection configured under connectionID, trimmed. Throws TToolError
// (usage) naming what to fix: a file that is no JSON object of objects, an ID that is not
// configured, a connection without a ProviderID.
[[nodiscard]] std::string ProviderOfConnection(const std::string& configFile,
                                               const std::string& connectionID);
// The provider of the connection that the data control configured under controlID refers to
// ("Connection": { "ref": "<id>" }). Throws as ProviderOfConnection, and for a data control
// without such a reference.
[[nodiscard]] std::string ProviderOfControl(const std::string& configFile,
                                            const std::string& controlID);

// Whether an object of the configuration file names className as its "class" (the exact text).
// Throws TToolError (usage) for a file that is no JSON object of objects.
[[nodiscard]] bool NamesClass(const std::string& configFile, const std::string& className);

struct TMappedStatement {
  std::string ID;
  std::string SQL;
};
// The statements in the "SQLMap" array of the data control configured under controlID, in file
// order (none when it has no such array; entries without a text ID or SQL are left out). Throws
// as ProviderOfControl.
[[nodiscard]] std::vector<TMappedStatement> MappedStatements(const std::string& configFile,
                                                             const std::string& controlID);

}  // namespace tamsora::tool
