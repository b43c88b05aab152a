// The host configuration of the "provider" object for each provider class, in one shape: the
// same ID, the same log reference and a column type mapping, with the class and its connection
// properties differing. Tests that run on both providers (the data services end to end) build
// their configuration around ProviderJson(kind) and leave the rest alike.
#pragma once

#include <string>

namespace tamsora::test {

enum class TProviderKind { SQLite, Postgres };

// The JSON member "provider": {...} (no surrounding braces), with "Log": {"ref": "log"}.
//   SQLite:   TSQLiteDataProvider on the SQLCipher library and the file "store.db" (relative
//             to the host's application directory); "MONEY" columns as ftMoney.
//   Postgres: TPostgresDataProvider on the server whose socket directory is location, database
//             "postgres", user "postgres"; "numeric" columns as ftMoney.
inline std::string ProviderJson(TProviderKind kind, const std::string& location) {
  if (kind == TProviderKind::SQLite) {
    return std::string(R"("provider": { "class": "TSQLiteDataProvider", "LibName": ")") +
           TAMSORA_SQLCIPHER_LIBRARY + R"(", "DataBaseFile": ")" + location +
           R"(", "Log": { "ref": "log" },
        "DataTypes": [ { "TypeName": "MONEY", "SQLiteDataType": "stFloat",
                         "FieldType": "ftMoney" } ] })";
  }
  return R"("provider": { "class": "TPostgresDataProvider", "Host": ")" + location +
         R"(", "Database": "postgres", "User": "postgres", "Log": { "ref": "log" },
        "DataTypes": [ { "TypeName": "numeric", "FieldType": "ftMoney" } ] })";
}

}  // namespace tamsora::test
