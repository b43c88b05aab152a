/*
 * Registers a global test environment that tries to start a server and publishes its outcome in
 * two file-level variables, from which the fixture decides whether each test runs or skips.
 * Success publishes the server, absent binaries publish the reason, and a failed start publishes
 * neither and fails the run. A separate helper flattens recorded log calls into text lines that
 * tests compare as a whole.
 */
#include "postgres_fixture.h"

#include <memory>

namespace tamsora::postgres::test {

namespace {

std::unique_ptr<TPostgresTestServer> gServer;
std::string gReason;

class TServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    auto server = std::make_unique<TPostgresTestServer>();
    if (!server->BinariesFound()) {
      gReason = server->Reason();
      return;
    }
    if (!server->Start()) {
      // Installed but not startable is a fault of this machine, not a reason to skip.
      FAIL() << "the PostgreSQL test server did not start: " << server->Reason();
    }
    // Handed over only after Start succeeded, so a non-null Server() has been started.
    gServer = std::move(server);
  }
  void TearDown() override { gServer.reset(); }
};

// GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TServerEnvironment());

}  // namespace

TPostgresTestServer* Server() { return gServer.get(); }
const std::string& ServerMissingReason() { return gReason; }

std::vector<std::string> Lines(const hostkit::TRecordingDBLog& log) {
  std::vector<std::string> lines;
  for (const hostkit::TDBLogCall& call : log.Calls()) {
    if (call.Method == "LogOpen") {
      lines.push_back("Open");
    } else if (call.Method == "LogClose") {
      lines.push_back("Close");
    } else if (call.Method == "LogSQL") {
      lines.push_back("SQL " + call.Text);
    } else if (call.Method == "LogTransaction") {
      lines.push_back("Transaction " + std::to_string(call.Action));
    } else if (call.Method == "LogStoredProc") {
      lines.push_back("Proc " + call.Text);
    } else {
      lines.push_back("Error " + std::to_string(call.ErrorCode) + " " + call.Text + " | " +
                      call.SQL);
    }
  }
  return lines;
}

}  // namespace tamsora::postgres::test
