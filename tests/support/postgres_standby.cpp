#include "support/postgres_standby.h"

#include <fstream>

#include "support/shell_command.h"

namespace tamsora::test {

bool TPostgresTestStandby::MakeCluster(const std::string& data) {
  if (!Primary_.Running()) {
    Reason_ = "the primary of the standby is not running";
    return false;
  }
  // -R writes the connection to the primary and the standby signal; -X stream copies the WAL
  // written during the backup, -c fast starts the backup without waiting for a checkpoint.
  if (!Run(BinDir_ + "/pg_basebackup -h " + ShellQuoted(Primary_.SocketDir()) + " -U postgres -D " +
               ShellQuoted(data) + " -R -X stream -c fast --no-sync >" +
               ShellQuoted(Dir_ + "/basebackup.log") + " 2>&1",
           true)) {
    Reason_ = "pg_basebackup failed (see " + Dir_ + "/basebackup.log)";
    return false;
  }
  // The copied configuration names the primary's socket directory; the later line wins.
  std::ofstream conf(data + "/postgresql.conf", std::ios::app);
  conf << "unix_socket_directories = '" << Dir_ << "'\n";
  if (!conf) {
    Reason_ = "cannot write the standby's configuration in " + data;
    return false;
  }
  return true;
}

bool TPostgresTestStandby::Promote() {
  if (!Running()) {
    Reason_ = "the standby is not running";
    return false;
  }
  if (!Run(BinDir_ + "/pg_ctl -D " + ShellQuoted(DataDir()) + " -w -t 60 promote >/dev/null 2>&1",
           true)) {
    Reason_ = "pg_ctl promote failed (see " + Dir_ + "/server.log)";
    return false;
  }
  return true;
}

}  // namespace tamsora::test
