// A streaming standby of a TPostgresTestServer, for tests of what clients see when the primary
// fails: its cluster is a base backup of the running primary (pg_basebackup -R over the
// primary's socket, so it streams from the primary as soon as it starts), in a temporary
// directory of its own, listening only on a Unix socket there. It serves reads while it is a
// standby; Promote makes it a primary that accepts writes. Everything else (running as
// "nobody" under root, the watchdog, Stop, Psql, removal at the end) is the server's.
//
// One object per standby; used by one thread at a time. The primary must be running when
// Start is first called; roles and data are the primary's.
#pragma once

#include <string>

#include "support/postgres_server.h"

namespace tamsora::test {

class TPostgresTestStandby : public TPostgresTestServer {
 public:
  // primary must outlive the first Start.
  explicit TPostgresTestStandby(const TPostgresTestServer& primary) : Primary_(primary) {}

  // Ends recovery and waits until the server accepts writes; false with Reason() when not.
  [[nodiscard]] bool Promote();

 protected:
  bool MakeCluster(const std::string& data) override;
  bool SetUpStartedCluster() override { return true; }

 private:
  const TPostgresTestServer& Primary_;
};

}  // namespace tamsora::test
