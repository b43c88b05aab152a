#include "support/postgres_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/process_info.h"
#include "support/shell_command.h"

namespace tamsora::test {

namespace {

namespace fs = std::filesystem;

// The newest installed server version's binary directory, or "".
std::string FindBinDir() {
  std::error_code error;
  std::string best;
  int bestVersion = -1;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const fs::path bin = entry.path() / "bin";
    if (!fs::exists(bin / "initdb", error) || !fs::exists(bin / "pg_ctl", error)) continue;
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
    if (!Dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(Dir_, ignored);
    }
  } catch (...) {
  }
}

bool TPostgresTestServer::Run(const std::string& command, bool asServerUser) const {
  std::string line = command;
  if (asServerUser && IsRoot()) line = "runuser -u nobody -- " + line;
  return std::system(line.c_str()) == 0;
}

bool TPostgresTestServer::Start() {
  if (Running_) return true;
  if (BinDir_.empty()) return false;
  if (!Initialised_) {
    // A short path: the socket's name must fit the system's limit of about 100 bytes.
    std::random_device random;
    Dir_ = "/tmp/tamsora_pg_" + std::to_string(random()) + std::to_string(random() % 1000);
    std::error_code error;
    fs::create_directories(Dir_, error);
    if (error) {
      Reason_ = "cannot create " + Dir_ + ": " + error.message();
      return false;
    }
    if (IsRoot() && !Run("chown nobody " + ShellQuoted(Dir_), false)) {
      Reason_ = "cannot hand " + Dir_ + " to the user nobody";
      return false;
    }
    const std::string data = Dir_ + "/data";
    if (!Run(BinDir_ + "/initdb -D " + ShellQuoted(data) +
                 " -U postgres -A trust -E UTF8 --locale=C --no-sync >" +
                 ShellQuoted(Dir_ + "/initdb.log") + " 2>&1",
             true)) {
      Reason_ = "initdb failed (see " + Dir_ + "/initdb.log)";
      return false;
    }
    {
      std::ofstream hba(data + "/pg_hba.conf", std::ios::trunc);
      hba << "local all " << kPasswordUser << " scram-sha-256\n"
          << "local all all trust\n";
      std::ofstream conf(data + "/postgresql.conf", std::ios::app);
      conf << "listen_addresses = ''\n"
           << "unix_socket_directories = '" << Dir_ << "'\n"
           << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
           << "max_connections = 40\nshared_buffers = 32MB\n";
      if (!hba || !conf) {
        Reason_ = "cannot write the server configuration in " + data;
        return false;
      }
    }
    Initialised_ = true;
    if (!Run(BinDir_ + "/pg_ctl -D " + ShellQuoted(data) + " -l " +
                 ShellQuoted(Dir_ + "/server.log") + " -w -t 60 start >/dev/null 2>&1",
             true)) {
      Reason_ = "pg_ctl start failed (see " + Dir_ + "/server.log)";
      return false;
    }
    Running_ = true;
    // Should this process die without stopping the server (a crashed test), a watchdog stops
    // it and removes the directory once the process is gone.
    Run("sh -c " +
            ShellQuoted("while kill -0 " + std::to_string(platform::CurrentProcessId()) +
                        " 2>/dev/null; do sleep 1; done; " +
                        (IsRoot() ? "runuser -u nobody -- " : "") + BinDir_ + "/pg_ctl -D " +
                        ShellQuoted(data) + " -m immediate stop; rm -rf " + ShellQuoted(Dir_)) +
            " >/dev/null 2>&1 &",
        false);
    if (!Psql(std::string("CREATE ROLE ") + kPasswordUser + " LOGIN PASSWORD '" + kPassword +
              "'")) {
      Reason_ = "cannot create the password role";
      return false;
    }
    return true;
  }
  if (!Run(BinDir_ + "/pg_ctl -D " + ShellQuoted(Dir_ + "/data") + " -l " +
               ShellQuoted(Dir_ + "/server.log") + " -w -t 60 start >/dev/null 2>&1",
           true)) {
    Reason_ = "pg_ctl start failed (see " + Dir_ + "/server.log)";
    return false;
  }
  Running_ = true;
  return true;
}

void TPostgresTestServer::Stop() {
  if (!Running_) return;
  Run(BinDir_ + "/pg_ctl -D " + ShellQuoted(Dir_ + "/data") +
          " -m immediate -w stop >/dev/null 2>&1",
      true);
  Running_ = false;
}

std::string TPostgresTestServer::ConnectionString(const std::string& user) const {
  return "host=" + Dir_ + " dbname=postgres user=" + user;
}

bool TPostgresTestServer::Psql(const std::string& sql) const {
  return Run(BinDir_ + "/psql -X -q -v ON_ERROR_STOP=1 -h " + ShellQuoted(Dir_) +
                 " -U postgres -d postgres -c " + ShellQuoted(sql) + " >/dev/null 2>&1",
             false);
}

}  // namespace tamsora::test
