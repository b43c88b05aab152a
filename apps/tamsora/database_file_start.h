// The start on a database file: `tamsora query FILE.db SQL` and `tamsora exec FILE.db SQL...`
// work on FILE.db without a configuration. The tool then makes the provider itself, with these
// defaults: without a key the system's plain SQLite (libsqlite3.so.0, found by the system
// loader; RequireEncryption False), which knows the newer SQL; with a key (from TAMSORA_KEY or
// --ask-key, as for a configured provider) the system's SQLCipher (libsqlcipher.so.0). A
// relative FILE resolves against the current directory. Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "provider_session.h"

namespace tamsora::tool {

// The ID the provider made for a database file has in messages and the key prompt.
inline constexpr const char* kDatabaseFileProviderID = "database";

// Adds the options of AddProviderOptions to command, with --config and --provider optional: a
// command given neither starts on the database file that TakeDatabaseFile takes from its
// arguments.
void AddProviderOrDatabaseFileOptions(CLI::App& command, TProviderOptions& options);

// After parsing: without --config, the first of arguments is the database file; it is taken out
// of arguments and stored, made absolute against the current directory, in options (the
// provider ID becomes kDatabaseFileProviderID). Throws TToolError (usage) when --config and
// --provider are not given together, or when no argument is left for the SQL (unless !needsSQL:
// the command has its SQL from elsewhere).
void TakeDatabaseFile(TProviderOptions& options, std::vector<std::string>& arguments,
                      bool needsSQL = true);

// The host configuration that makes the provider under kDatabaseFileProviderID.
[[nodiscard]] std::string DatabaseFileConfiguration();

// Sets up the provider made by DatabaseFileConfiguration on databaseFile (an absolute name):
// with keyed (the user gave a key) the encryption-enabled engine, else the plain one.
void ConfigureDatabaseFileProvider(TObject& provider, const std::string& databaseFile, bool keyed);

}  // namespace tamsora::tool
