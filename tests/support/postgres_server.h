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
// The cluster accepts replication connections over its socket ("postgres", trusted), so a
// streaming standby can be made from it (support/postgres_standby.h, which derives from this
// class and makes its cluster by a base backup instead of initdb).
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
  virtual ~TPostgresTestServer();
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
  // Waits (up to ten seconds) until count standbys stream from this server as synchronous
  // standbys (those its synchronous_standby_names chose); false when they do not in time.
  [[nodiscard]] bool WaitForSynchronousStandbys(int count) const;
  const std::string& Reason() const { return Reason_; }

 protected:
  // Makes the cluster in the directory data (which does not exist yet) inside SocketDir(), with
  // its configuration; false with Reason_ set when it cannot. Called once, before the first
  // start.
  virtual bool MakeCluster(const std::string& data);
  // Runs once after the first start (roles of a fresh cluster); false with Reason_ set.
  virtual bool SetUpStartedCluster();
  // Runs command through the shell, as the server's user when asServerUser and this process is
  // root; true when it exits with 0.
  bool Run(const std::string& command, bool asServerUser) const;
  // The cluster's data directory.
  std::string DataDir() const { return Dir_ + "/data"; }

  std::string BinDir_;
  std::string Dir_;
  std::string Reason_;

 private:
  // Creates Dir_ afresh (exclusively: never a directory that existed) and hands it to the
  // server's user; false with Reason_ set.
  bool MakeDirectory();
  bool StartServer();

  bool Initialised_ = false;
  bool Running_ = false;
};

}  // namespace tamsora::test
