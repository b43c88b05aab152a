#include "support/pgbouncer_server.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "support/shell_command.h"

namespace tamsora::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "/usr/sbin/pgbouncer";
// The server's socket port (TPostgresTestServer keeps the default).
constexpr int kServerPort = 5432;

// Creates path with text; false when it exists already (nothing planted is written through).
bool WriteNewFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wx");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

TPgBouncerTestServer::TPgBouncerTestServer(const TPostgresTestServer& server, TPoolMode mode,
                                           int poolSize)
    : Server_(server), Mode_(mode), PoolSize_(poolSize) {
  std::error_code error;
  BinaryFound_ = fs::exists(kProgram, error);
  if (!BinaryFound_) {
    Reason_ = std::string("no ") + kProgram + " (install the pgbouncer package: scripts/setup.sh)";
  }
}

TPgBouncerTestServer::~TPgBouncerTestServer() {
  try {
    Stop();
  } catch (...) {
  }
  RemoveDirectory(Dir_);
}

bool TPgBouncerTestServer::WriteConfiguration() {
  // A short path (the socket's name must fit the system's limit of about 100 bytes), created
  // here and now: a directory that exists already is never used.
  std::random_device random;
  for (int attempt = 0; Dir_.empty(); ++attempt) {
    const std::string candidate = "/tmp/tamsora_pgb_" + std::to_string(random());
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      Dir_ = candidate;
    } else if (error || attempt == 100) {
      Reason_ = "cannot create a directory for pgbouncer under /tmp: " + error.message();
      return false;
    }
  }
  std::error_code error;
  fs::permissions(Dir_, fs::perms::owner_all, error);
  if (error || (IsRoot() && !RunShell("chown nobody " + ShellQuoted(Dir_)))) {
    Reason_ = "cannot hand " + Dir_ + " to the pooler's user";
    return false;
  }
  const std::string ini =
      std::string("[databases]\n* = host=") + Server_.SocketDir() +
      " port=" + std::to_string(kServerPort) +
      "\n\n[pgbouncer]\nlisten_addr =\nlisten_port = " + std::to_string(kPort) +
      "\nunix_socket_dir = " + Dir_ + "\nauth_type = hba\nauth_hba_file = " + Dir_ +
      "/pg_hba.conf\nauth_file = " + Dir_ + "/userlist.txt\nadmin_users = postgres\npool_mode = " +
      (Mode_ == TPoolMode::Transaction ? "transaction" : "session") +
      "\ndefault_pool_size = " + std::to_string(PoolSize_) +
      "\nmax_client_conn = 200\npidfile = " + Dir_ + "/pgbouncer.pid\nlogfile = " + Dir_ +
      "/pgbouncer.log\n";
  const std::string users = std::string("\"postgres\" \"\"\n\"") +
                            TPostgresTestServer::kPasswordUser + "\" \"" +
                            TPostgresTestServer::kPassword + "\"\n";
  const std::string hba = std::string("local all ") + TPostgresTestServer::kPasswordUser +
                          " scram-sha-256\nlocal all all trust\n";
  if (!WriteNewFile(Dir_ + "/pgbouncer.ini", ini) || !WriteNewFile(Dir_ + "/userlist.txt", users) ||
      !WriteNewFile(Dir_ + "/pg_hba.conf", hba)) {
    Reason_ = "cannot write the pooler's configuration in " + Dir_;
    return false;
  }
  // Should this process die without stopping the pooler (a crashed test), a watchdog stops it
  // and removes the directory once the process is gone. The pooler removes its pid file when
  // it ends, so a pooler stopped already is not looked for.
  const std::string pidFile = ShellQuoted(Dir_ + "/pgbouncer.pid");
  CleanUpAfterThisProcess("[ -f " + pidFile + " ] && kill -TERM \"$(cat " + pidFile +
                          ")\"; rm -rf " + ShellQuoted(Dir_));
  return true;
}

bool TPgBouncerTestServer::WaitForSocket() {
  const std::string socket = Dir_ + "/.s.PGSQL." + std::to_string(kPort);
  const std::string pidFile = Dir_ + "/pgbouncer.pid";
  for (int round = 0; round < 200; ++round) {
    std::error_code error;
    if (fs::exists(socket, error) && fs::exists(pidFile, error)) {
      std::ifstream pid(pidFile);
      int processId = -1;
      if (pid >> processId && processId > 0) {
        ProcessId_ = processId;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Reason_ = "pgbouncer did not start listening (see " + Dir_ + "/pgbouncer.log)";
  return false;
}

bool TPgBouncerTestServer::Start() {
  if (Running()) return true;
  if (!BinaryFound_) return false;
  if (!Server_.Running()) {
    Reason_ = "the PostgreSQL test server behind pgbouncer is not running";
    return false;
  }
  if (Dir_.empty() && !WriteConfiguration()) return false;
  // pgbouncer refuses to run as root; -u makes it change to nobody after reading its files.
  if (!RunShell(std::string(kProgram) + " -d -q " + (IsRoot() ? "-u nobody " : "") +
                ShellQuoted(Dir_ + "/pgbouncer.ini") + " >>" + ShellQuoted(Dir_ + "/start.log") +
                " 2>&1")) {
    Reason_ = "pgbouncer did not start (see " + Dir_ + "/start.log and pgbouncer.log)";
    return false;
  }
  return WaitForSocket();
}

void TPgBouncerTestServer::Stop() {
  if (!Running()) return;
  // The pooler removes its pid file as it ends; a process that is gone ends the wait as well
  // (one whose ending nobody collected yet still answers kill -0, hence the file).
  const std::string pidFile = Dir_ + "/pgbouncer.pid";
  const std::string alive = "kill -0 " + std::to_string(ProcessId_) + " 2>/dev/null";
  RunShell("kill -TERM " + std::to_string(ProcessId_) + " 2>/dev/null");
  for (int round = 0; round < 200; ++round) {
    std::error_code error;
    if (!fs::exists(pidFile, error) || !RunShell(alive)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ProcessId_ = -1;
}

std::string TPgBouncerTestServer::ConnectionString(const std::string& user,
                                                   const std::string& database) const {
  return "host=" + Dir_ + " port=" + std::to_string(kPort) + " dbname=" + database +
         " user=" + user;
}

bool TPgBouncerTestServer::Admin(const std::string& command) const {
  return RunShell(Server_.BinDir() + "/psql -X -q -h " + ShellQuoted(Dir_) + " -p " +
                  std::to_string(kPort) + " -U postgres -d pgbouncer -c " + ShellQuoted(command) +
                  " >/dev/null 2>&1");
}

}  // namespace tamsora::test
