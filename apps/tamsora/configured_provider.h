// What the tool reads from a host configuration file itself, before the module makes any of the
// objects: the provider that a configured connection or data control works on (the tool gives
// that provider its key and log sink first, so that the connection's initializer already runs
// with them), and the statement IDs of a data control's SQL map (for messages). Used by one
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

// The IDs of the statements in the "SQLMap" array of the data control configured under
// controlID, in file order (none when it has no such array). Throws as ProviderOfControl.
[[nodiscard]] std::vector<std::string> MappedStatementIDs(const std::string& configFile,
                                                          const std::string& controlID);

}  // namespace tamsora::tool
