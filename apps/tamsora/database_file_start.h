// The start on a database without a configuration: a command given a database file
// (`tamsora query FILE.db SQL`, `tamsora export FILE.db --table T -o OUT`) or a server's
// connection URI (`postgresql://...` or `postgres://...`) in place of --config and --provider.
// The tool then makes the provider itself, under kDatabaseProviderID, with these defaults:
//   - a file: without a key the system's plain SQLite (libsqlite3.so.0, found by the system
//     loader; RequireEncryption False), which knows the newer SQL; with a key (from TAMSORA_KEY
//     or --ask-key, as for a configured provider) the system's SQLCipher (libsqlcipher.so.0).
//     A relative FILE resolves against the current directory.
//   - a URI: the server provider with the URI as its ConnectionString (a password typed at
//     --ask-key overrides one in it); the URI's password is never repeated by the tool.
//   - both: a busy timeout of kDefaultBusyTimeout ms and columns typed by their values.
// `tamsora config new FILE.db|URI` writes the configuration of the same provider. Used by one
// thread.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "provider_session.h"
#include "tamsora/object.h"

namespace tamsora::tool {

// The ID of the provider made for a database, in messages, the key prompt and the configuration
// that `config new` writes.
inline constexpr const char* kDatabaseProviderID = "database";
// How long the provider made for a database waits for another connection's lock.
inline constexpr std::int32_t kDefaultBusyTimeout = 5000;

// Adds the options of AddProviderOptions to command, with --config and --provider optional: a
// command given neither starts on the database that TakeDatabaseFile takes from its arguments.
void AddProviderOrDatabaseFileOptions(CLI::App& command, TProviderOptions& options);
// As AddProviderOrDatabaseFileOptions, for a command without arguments of its own: adds the
// optional argument "database" (a file or a URI) as well; TakeDatabaseArgument reads it.
void AddProviderOrDatabaseOptions(CLI::App& command, TProviderOptions& options);

// After parsing: without --config, the first of arguments is the database; it is taken out of
// arguments and stored in options (a file made absolute against the current directory, or the
// URI; the provider ID becomes kDatabaseProviderID). Throws TToolError (usage) when --config
// and --provider are not given together, when no argument is left for rest (what the command
// takes after the database, named in the message; an empty rest: the command takes nothing
// after it), or for a URI of another scheme (whose text is not repeated: it may hold a password).
void TakeDatabaseFile(TProviderOptions& options, std::vector<std::string>& arguments,
                      const std::string& rest = "the SQL");
// After parsing, for a command added with AddProviderOrDatabaseOptions: as TakeDatabaseFile
// with the argument "database", which must be given without --config and not with it.
void TakeDatabaseArgument(TProviderOptions& options);

// Whether text names a server by a connection URI (postgresql:// or postgres://).
[[nodiscard]] bool IsConnectionURI(const std::string& text);
// uri with its password (of the user information, "user:password@", and of a "password="
// parameter) replaced by "********"; and without it.
[[nodiscard]] std::string MaskedURI(const std::string& uri);
[[nodiscard]] std::string URIWithoutPassword(const std::string& uri);

// The host configuration that makes the provider under kDatabaseProviderID for options (taken by
// TakeDatabaseFile; a file with the engine for keyed or not). The file name is no part of it:
// ConfigureDatabaseProvider sets it, since a name may hold bytes that are no UTF-8.
[[nodiscard]] std::string DatabaseConfiguration(const TProviderOptions& options, bool keyed);
// Sets on provider, made by DatabaseConfiguration, the database file or the URI of options.
void ConfigureDatabaseProvider(TObject& provider, const TProviderOptions& options);

}  // namespace tamsora::tool
