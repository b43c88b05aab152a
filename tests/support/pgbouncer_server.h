// A real pgbouncer in front of a TPostgresTestServer, for tests that must see what a
// connection pooler does to sessions: a configuration, an authentication file and an HBA file
// written into a fresh temporary directory, listening only on a Unix socket in that directory
// (no TCP port), started from the Debian package's /usr/sbin/pgbouncer as a daemon and stopped
// (and its directory deleted) at the end. As root the pooler runs as the user "nobody". A
// watchdog stops it and removes its directory should the process that started it end without
// doing so.
//
// Every database name is routed to the server (a wildcard entry), so a test may create databases
// with their own defaults and reach them through the pooler. Users: "postgres" (no password, as
// on the server; also the admin of the pooler's console) and TPostgresTestServer::kPasswordUser,
// which authenticates to the pooler with TPostgresTestServer::kPassword (scram-sha-256); the
// pooler logs in to the server with the same password.
//
// One object per pooler; used by one thread at a time. The server must be running when Start is
// called and must outlive this object.
#pragma once

#include <string>

#include "support/postgres_server.h"

namespace tamsora::test {

class TPgBouncerTestServer {
 public:
  // How the pooler hands server connections to clients.
  enum class TPoolMode {
    Session,      // one server connection per client connection, reset between clients
    Transaction,  // a server connection per transaction (statements outside one: per statement)
  };

  // The socket's port number (the socket is named after it, in SocketDir()).
  static constexpr int kPort = 6432;

  // Finds /usr/sbin/pgbouncer; nothing is started.
  TPgBouncerTestServer(const TPostgresTestServer& server, TPoolMode mode, int poolSize = 4);
  // Stops the pooler and removes its directory. Never throws.
  ~TPgBouncerTestServer();
  TPgBouncerTestServer(const TPgBouncerTestServer&) = delete;
  TPgBouncerTestServer& operator=(const TPgBouncerTestServer&) = delete;

  // Whether the pgbouncer program exists; when not, Reason() says what is missing.
  bool BinaryFound() const { return BinaryFound_; }
  // Writes the configuration (first call only) and starts the pooler, waiting until its socket
  // accepts connections; false with Reason() when it cannot. Starting a running pooler does
  // nothing.
  [[nodiscard]] bool Start();
  // Stops the pooler at once (client and server connections are cut) and waits until it has
  // ended. The configuration stays for Start.
  void Stop();
  bool Running() const { return ProcessId_ > 0; }

  // The socket directory: the "host" of a connection (with port kPort).
  const std::string& SocketDir() const { return Dir_; }
  // A keyword/value connection string for user (no password) to database through the pooler.
  std::string ConnectionString(const std::string& user = "postgres",
                               const std::string& database = "postgres") const;
  // Runs command (e.g. "SHOW POOLS", "RECONNECT", "PAUSE") on the pooler's admin console with
  // psql; false when psql fails.
  [[nodiscard]] bool Admin(const std::string& command) const;
  const std::string& Reason() const { return Reason_; }

 private:
  [[nodiscard]] bool WriteConfiguration();
  [[nodiscard]] bool WaitForSocket();

  const TPostgresTestServer& Server_;
  TPoolMode Mode_;
  int PoolSize_;
  bool BinaryFound_ = false;
  std::string Dir_;
  int ProcessId_ = -1;
  std::string Reason_;
};

}  // namespace tamsora::test
