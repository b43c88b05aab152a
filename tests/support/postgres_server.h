// A real PostgreSQL server for tests and benchmarks: a fresh cluster made with the Debian
// packages' initdb in a temporary directory, listening only on a Unix socket in that
// directory (no TCP port), started with pg_ctl and stopped (and deleted) at the end. As root
// (CI and the development machines) the server runs as the unprivileged user "nobody", since
// the server refuses to run as root. A watchdog stops the server and removes its directory
// should the process that started it end without doing so.
//
// Roles: "postgres" (superuser, no password over the socket) and kPasswordUser, which must
// authenticate with kPassword (scram-sha-256). Database: "postgres".
//
// One object per server; used by one thread at a time. Start and Stop run the server's tools
// as child processes and wait for them.
#pragma once

#include <string>

namespace tamsora::test {

class TPostgresTestServer {
 public:
  static constexpr const char* kPasswordUser = "tamsora_pw";
  static constexpr const char* kPassword = "pw-Secret-4711";

  // Finds the server binaries (/usr/lib/postgresql/<version>/bin); nothing is started.
  TPostgresTestServer();
  // Stops the server and removes its directory. Never throws.
  ~TPostgresTestServer();
  TPostgresTestServer(const TPostgresTestServer&) = delete;
  TPostgresTestServer& operator=(const TPostgresTestServer&) = delete;

  // Whether initdb and pg_ctl exist; when not, Reason() says what is missing.
  bool BinariesFound() const { return !BinDir_.empty(); }
  // Makes the cluster (first call only) and starts the server; false with Reason() when it
  // cannot. Starting a running server does nothing.
  [[nodiscard]] bool Start();
  // Stops the server at once (immediate mode: sessions are cut). The cluster stays for Start.
  void Stop();
  bool Running() const { return Running_; }

  // The directory of the server's tools (initdb, pg_ctl, psql, ...); "" when not found.
  const std::string& BinDir() const { return BinDir_; }
  // The socket directory: the "host" of a connection.
  const std::string& SocketDir() const { return Dir_; }
  // A keyword/value connection string for user (no password) to database "postgres".
  std::string ConnectionString(const std::string& user = "postgres") const;
  // Runs sql with psql as "postgres"; false when psql fails.
  [[nodiscard]] bool Psql(const std::string& sql) const;
  const std::string& Reason() const { return Reason_; }

 private:
  bool Run(const std::string& command, bool asServerUser) const;

  std::string BinDir_;
  std::string Dir_;
  bool Initialised_ = false;
  bool Running_ = false;
  std::string Reason_;
};

}  // namespace tamsora::test
