// The host configuration of the "provider" object for each provider class, in one shape: the
// same ID, the same log reference and a column type mapping, with the class and its connection
// properties differing. Tests that run on both providers (the data services end to end) build
// their configuration around ProviderJson(kind) and leave the rest alike.
#pragma once

#include <ostream>
#include <string>

namespace tamsora::test {

// Postgres reaches the server directly, PostgresPooled through pgbouncer in transaction mode
// (TPgBouncerTestServer, its socket on port TPgBouncerTestServer::kPort).
enum class TProviderKind { SQLite, Postgres, PostgresPooled };

// The pooler's socket port (the name of its socket in its directory).
inline constexpr int kPoolerPort = 6432;

// The key of every SQLite database made from ProviderJson: the file is encrypted.
inline constexpr const char* kStoreKey = "s3cret";

// "SQLite" or "Postgres": the suffix of the tests that run on the provider, and the value of
// the scenario argument that tells a child which provider it runs on.
inline const char* ProviderKindName(TProviderKind kind) {
  switch (kind) {
    case TProviderKind::SQLite:
      return "SQLite";
    case TProviderKind::Postgres:
      return "Postgres";
    case TProviderKind::PostgresPooled:
      return "PostgresPooled";
  }
  return "";
}

// How GoogleTest shows a provider kind in messages.
inline void PrintTo(TProviderKind kind, std::ostream* out) { *out << ProviderKindName(kind); }

// A column type that both providers read as ftMoney (through the mapping of ProviderJson).
inline const char* MoneyColumnType(TProviderKind kind) {
  return kind == TProviderKind::SQLite ? "MONEY" : "numeric";
}

// The JSON member "<id>": {...} (no surrounding braces), with "Log": {"ref": "<log>"}.
//   SQLite:   TSQLiteDataProvider on the SQLCipher library and the file location (relative to
//             the host's application directory) encrypted with kStoreKey; "MONEY" columns as
//             ftMoney.
//   Postgres: TPostgresDataProvider on the server whose socket directory is location, database
//             "postgres", user "postgres"; "numeric" columns as ftMoney.
//   PostgresPooled: the same through the pooler whose socket directory is location, with
//             StatementCacheSize 0.
inline std::string ProviderJson(TProviderKind kind, const std::string& location,
                                const std::string& id = "provider",
                                const std::string& log = "log") {
  const std::string head = "\"" + id + "\": { ";
  const std::string logRef = R"("Log": { "ref": ")" + log + R"(" },)";
  if (kind == TProviderKind::SQLite) {
    return head + R"("class": "TSQLiteDataProvider", "LibName": ")" + TAMSORA_SQLCIPHER_LIBRARY +
           R"(", "DataBaseFile": ")" + location + R"(", "Password": ")" + kStoreKey + "\", " +
           logRef + R"(
        "DataTypes": [ { "TypeName": "MONEY", "SQLiteDataType": "stFloat",
                         "FieldType": "ftMoney" } ] })";
  }
  // Behind the transaction pooler the statement cache is off: its clients share server
  // sessions, which cannot carry one client's prepared statements.
  const std::string port =
      kind == TProviderKind::PostgresPooled
          ? R"("Port": ")" + std::to_string(kPoolerPort) + R"(", "StatementCacheSize": 0, )"
          : std::string();
  return head + R"("class": "TPostgresDataProvider", "Host": ")" + location +
         R"(", "Database": "postgres", "User": "postgres", )" + port + logRef + R"(
        "DataTypes": [ { "TypeName": "numeric", "FieldType": "ftMoney" } ] })";
}

}  // namespace tamsora::test
