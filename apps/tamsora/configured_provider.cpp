/*
 * Follows IDs through the "objects" member of a host configuration, from a data control to its
 * connection and from there to the provider. The public functions share no state: each reads and
 * parses the file anew through ReadObjects. JSON types are tested before a value is taken out, so
 * an entry of the wrong type leads to a usage error or is skipped, not to an exception of the JSON
 * library.
 */
#include "configured_provider.h"

#include <nlohmann/json.hpp>

#include "tamsora/hostkit/configuration.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

using nlohmann::json;

// Being noreturn, it lets the callers use the value they tested right after the check, without an
// else branch.
[[noreturn]] void FailConfiguration(const std::string& message) {
  throw TToolError(kExitUsageError, message);
}

// Bytes up to the blank removed at both ends, as the connection trims its ProviderID.
std::string Trimmed(const std::string& text) {
  // " db1\n" becomes "db1", and text of blanks only becomes empty. The casts keep bytes above 127,
  // as in UTF-8 names, from counting as negative and being cut off.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

json ReadObjects(const std::string& configFile) {
  std::string text;
  try {
    text = hostkit::ReadConfigurationFile(configFile);
  } catch (const hostkit::EConfigurationError& error) {
    FailConfiguration(error.what());
  }
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) FailConfiguration(configFile + ": not valid JSON");
  if (!document.is_object() || !document.contains("objects") || !document["objects"].is_object()) {
    FailConfiguration(configFile + ": no \"objects\" member holding the configured objects");
  }
  return document["objects"];
}

// The result refers into objects, which the caller must keep alive while using it.
const json& Configured(const json& objects, const std::string& id) {
  const auto found = objects.find(id);
  if (found == objects.end() || !found->is_object()) {
    FailConfiguration(hostkit::ObjectPlace(id) + ": no object is configured under this ID");
  }
  return *found;
}

std::string ProviderIDOf(const json& objects, const std::string& connectionID) {
  const json& connection = Configured(objects, connectionID);
  const auto provider = connection.find("ProviderID");
  // An ID made of blanks only counts as not set.
  if (provider == connection.end() || !provider->is_string() ||
      Trimmed(provider->get<std::string>()).empty()) {
    FailConfiguration(hostkit::ObjectPlace(connectionID) +
                      ".ProviderID: not set; a connection needs the ID of its provider");
  }
  return Trimmed(provider->get<std::string>());
}

}  // namespace

std::string ProviderOfConnection(const std::string& configFile, const std::string& connectionID) {
  return ProviderIDOf(ReadObjects(configFile), connectionID);
}

std::string ProviderOfControl(const std::string& configFile, const std::string& controlID) {
  const json objects = ReadObjects(configFile);
  const json& control = Configured(objects, controlID);
  const auto connection = control.find("Connection");
  // The order matters: each test makes sure that the next one may look further in.
  if (connection == control.end() || !connection->is_object() || !connection->contains("ref") ||
      !(*connection)["ref"].is_string()) {
    FailConfiguration(
        hostkit::ObjectPlace(controlID) +
        ".Connection: not set; a data control needs { \"ref\": \"<connection ID>\" }");
  }
  // Uses the objects already read, so both steps see the same state of the file.
  return ProviderIDOf(objects, (*connection)["ref"].get<std::string>());
}

bool NamesClass(const std::string& configFile, const std::string& className) {
  for (const json& object : ReadObjects(configFile)) {
    // A member that is no object gives end() and is passed over, since find is meant for objects
    // only.
    const auto named = object.is_object() ? object.find("class") : object.end();
    if (named != object.end() && named->is_string() && named->get<std::string>() == className) {
      return true;
    }
  }
  return false;
}

std::vector<TMappedStatement> MappedStatements(const std::string& configFile,
                                               const std::string& controlID) {
  const json objects = ReadObjects(configFile);
  const json& control = Configured(objects, controlID);
  std::vector<TMappedStatement> statements;
  const auto map = control.find("SQLMap");
  if (map == control.end() || !map->is_array()) return statements;
  for (const json& statement : *map) {
    if (!statement.is_object()) continue;
    const auto id = statement.find("ID");
    const auto sql = statement.find("SQL");
    // An incomplete entry is skipped without an error. Entries that share an ID are all kept.
    if (id == statement.end() || !id->is_string() || sql == statement.end() || !sql->is_string()) {
      continue;
    }
    statements.push_back({id->get<std::string>(), sql->get<std::string>()});
  }
  return statements;
}

}  // namespace tamsora::tool
