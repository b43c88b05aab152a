#include "support/postgres_server.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "support/shell_command.h"

namespace tamsora::test {

namespace {

namespace fs = std::filesystem;

// The newest installed server version's binary directory, or "".
std::string FindBinDir() {
  std::error_code error;
  std::string best;
  int bestVersion = -1;
  // With the error code, a missing directory gives an empty loop and so "", not an exception.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const fs::path bin = entry.path() / "bin";
    if (!fs::exists(bin / "initdb", error) || !fs::exists(bin / "pg_ctl", error)) continue;
    // Compared as numbers, so 16 beats 9, which as text would sort higher. A name without leading
    // digits counts as 0.
    const int version = std::atoi(entry.path().filename().c_str());
    if (version > bestVersion) {
      bestVersion = version;
      best = bin.string();
    }
  }
  return best;
}

}  // namespace

TPostgresTestServer::TPostgresTestServer() : BinDir_(FindBinDir()) {
  if (BinDir_.empty()) {
    Reason_ =
        "no PostgreSQL server binaries under /usr/lib/postgresql/*/bin (install the "
        "postgresql package: scripts/setup.sh)";
  }
}

TPostgresTestServer::~TPostgresTestServer() {
  try {
    Stop();
  } catch (...) {
  }
  RemoveDirectory(Dir_);
}

bool TPostgresTestServer::Run(const std::string& command, bool asServerUser) const {
  std::string line = command;
  if (asServerUser && IsRoot()) line = "runuser -u nobody -- " + line;
  return RunShell(line);
}

bool TPostgresTestServer::MakeDirectory() {
  // A short path: the socket's name must fit the system's limit of about 100 bytes. The
  // directory must be new: one that another user planted there is never used.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        "/tmp/tamsora_pg_" + std::to_string(random()) + std::to_string(random() % 1000);
    std::error_code error;
    if (!fs::create_directory(candidate, error)) {
      if (!error || error == std::errc::file_exists) continue;
      Reason_ = "cannot create " + candidate + ": " + error.message();
      return false;
    }
    Dir_ = candidate;
    if (IsRoot() && !Run("chown nobody " + ShellQuoted(Dir_), false)) {
      Reason_ = "cannot hand " + Dir_ + " to the user nobody";
      return false;
    }
    return true;
  }
  Reason_ = "cannot create a fresh directory under /tmp";
  return false;
}

bool TPostgresTestServer::MakeCluster(const std::string& data) {
  if (!Run(BinDir_ + "/initdb -D " + ShellQuoted(data) +
               " -U postgres -A trust -E UTF8 --locale=C --no-sync >" +
               ShellQuoted(Dir_ + "/initdb.log") + " 2>&1",
           true)) {
    Reason_ = "initdb failed (see " + Dir_ + "/initdb.log)";
    return false;
  }
  std::ofstream hba(data + "/pg_hba.conf", std::ios::trunc);
  hba << "local all " << kPasswordUser << " scram-sha-256\n"
      << "local all all trust\n"
      << "local replication postgres trust\n";
  std::ofstream conf(data + "/postgresql.conf", std::ios::app);
  conf << "listen_addresses = ''\n"
       << "unix_socket_directories = '" << Dir_ << "'\n"
       << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
       << "max_connections = 40\nshared_buffers = 32MB\n";
  if (!hba || !conf) {
    Reason_ = "cannot write the server configuration in " + data;
    return false;
  }
  return true;
}

bool TPostgresTestServer::SetUpStartedCluster() {
  if (!Psql(std::string("CREATE ROLE ") + kPasswordUser + " LOGIN PASSWORD '" + kPassword + "'")) {
    Reason_ = "cannot create the password role";
    return false;
  }
  return true;
}

bool TPostgresTestServer::StartServer() {
  if (!Run(BinDir_ + "/pg_ctl -D " + ShellQuoted(DataDir()) + " -l " +
               ShellQuoted(Dir_ + "/server.log") + " -w -t 60 start >/dev/null 2>&1",
           true)) {
    Reason_ = "pg_ctl start failed (see " + Dir_ + "/server.log)";
    return false;
  }
  Running_ = true;
  return true;
}

bool TPostgresTestServer::Start() {
  if (Running_) return true;
  if (BinDir_.empty()) return false;
  if (Initialised_) return StartServer();
  if (!MakeDirectory() || !MakeCluster(DataDir())) return false;
  Initialised_ = true;
  if (!StartServer()) return false;
  // Should this process die without stopping the server (a crashed test), a watchdog stops
  // it and removes the directory once the process is gone.
  CleanUpAfterThisProcess((IsRoot() ? "runuser -u nobody -- " : "") + BinDir_ + "/pg_ctl -D " +
                          ShellQuoted(DataDir()) + " -m immediate stop; rm -rf " +
                          ShellQuoted(Dir_));
  return SetUpStartedCluster();
}

void TPostgresTestServer::Stop() {
  if (!Running_) return;
  Run(BinDir_ + "/pg_ctl -D " + ShellQuoted(DataDir()) + " -m immediate -w stop >/dev/null 2>&1",
      true);
  Running_ = false;
}

std::string TPostgresTestServer::ConnectionString(const std::string& user) const {
  // A host that begins with a slash is taken by libpq as a socket directory.
  return "host=" + Dir_ + " dbname=postgres user=" + user;
}

bool TPostgresTestServer::Psql(const std::string& sql) const {
  return Run(BinDir_ + "/psql -X -q -v ON_ERROR_STOP=1 -h " + ShellQuoted(Dir_) +
                 " -U postgres -d postgres -c " + ShellQuoted(sql) + " >/dev/null 2>&1",
             false);
}

bool TPostgresTestServer::WaitForSynchronousStandbys(int count) const {
  const std::string check =
      "DO $$ BEGIN IF (SELECT count(*) FROM pg_stat_replication WHERE sync_state IN ('sync', "
      "'quorum')) < " +
      std::to_string(count) + " THEN RAISE EXCEPTION 'not yet'; END IF; END $$";
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (Psql(check)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace tamsora::test
