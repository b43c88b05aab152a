// Processes that open one encrypted database file that does not exist yet, at the same time and
// with the same key: whichever writes first creates it, and every other opener uses the file
// that won, with its key, instead of failing "file is encrypted or is not a database".
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "sync_peer_process.h"
#include "sync_test_support.h"

namespace tamsora::sqlite {
namespace {

using test::TSyncPeer;

// A raw 256-bit key: no process spends its time deriving a key from a passphrase, and the file
// still takes the salt of its first opener.
constexpr const char* kKey = "x'6A1F0C4B2E9D83750A1B2C3D4E5F60718293A4B5C6D7E8F90112233445566778'";

class CreateRace : public tamsora::test::TempDirTest {
 protected:
  void SetUp() override {
    for (TSyncPeer& peer : Peers) {
      ASSERT_TRUE(peer.IsReady()) << "sync_peer did not start";
      ASSERT_EQ(peer.Ask(std::string("key ") + kKey), "ok");
    }
  }

  std::array<TSyncPeer, 4> Peers{TSyncPeer(Temp.Path().string()), TSyncPeer(Temp.Path().string()),
                                 TSyncPeer(Temp.Path().string()), TSyncPeer(Temp.Path().string())};
};

// Each peer opens file with SyncProcess as given, then all run their first statement at once;
// the answers in the peers' order.
std::vector<std::string> OpenAndCreateAtOnce(std::array<TSyncPeer, 4>& peers,
                                             const std::string& file, bool syncProcess) {
  for (TSyncPeer& peer : peers) peer.Send("open " + file + (syncProcess ? " 1" : " 0"));
  for (TSyncPeer& peer : peers) EXPECT_TRUE(peer.Answer().starts_with("ok ")) << "open";
  for (TSyncPeer& peer : peers) peer.Send("exec CREATE TABLE IF NOT EXISTS t (x INTEGER)");
  std::vector<std::string> answers;
  for (TSyncPeer& peer : peers) answers.push_back(peer.Answer());
  return answers;
}

TEST_F(CreateRace, EveryOpenerOfANewEncryptedFileUsesTheOneThatWasCreated) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string file = Temp.File("new-" + std::to_string(round) + ".db");
    // Coordinated, every first statement succeeds: it creates the file or meets the one that won.
    for (const std::string& answer : OpenAndCreateAtOnce(Peers, file, true)) {
      EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    }
    for (TSyncPeer& peer : Peers) peer.Send("exec INSERT INTO t VALUES (1)");
    for (TSyncPeer& peer : Peers) {
      const std::string answer = peer.Answer();
      EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    }
    EXPECT_EQ(Peers[0].Ask("query SELECT count(*) FROM t"), "ok 4");
    for (TSyncPeer& peer : Peers) ASSERT_EQ(peer.Ask("close"), "ok");
  }
}

TEST_F(CreateRace, OpenersOfANewEncryptedFileInTheLogAllConvertTheOneThatWasCreated) {
  // The open itself writes the file (its conversion to the log): the others wait for the
  // conversion, then open again on the file that won.
  for (TSyncPeer& peer : Peers) ASSERT_EQ(peer.Ask("journal wal"), "ok");
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string file = Temp.File("new-" + std::to_string(round) + ".db");
    for (const std::string& answer : OpenAndCreateAtOnce(Peers, file, true)) {
      EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    }
    for (TSyncPeer& peer : Peers) {
      EXPECT_EQ(peer.Ask("query PRAGMA journal_mode"), "ok wal");
      EXPECT_TRUE(peer.Ask("exec INSERT INTO t VALUES (1)").starts_with("ok "));
    }
    EXPECT_EQ(Peers[0].Ask("query SELECT count(*) FROM t"), "ok 4");
    for (TSyncPeer& peer : Peers) ASSERT_EQ(peer.Ask("close"), "ok");
  }
}

TEST_F(CreateRace, UncoordinatedOpenersOfANewEncryptedFileMayMeetBusyButNeverAnotherKey) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string file = Temp.File("new-" + std::to_string(round) + ".db");
    // Without coordination the writers meet each other's locks (busy at once), but no opener
    // is left with a key of a file of its own.
    for (const std::string& answer : OpenAndCreateAtOnce(Peers, file, false)) {
      EXPECT_EQ(answer.find("is not a database"), std::string::npos) << answer;
    }
    for (TSyncPeer& peer : Peers) {  // one after another: nobody in the way
      // All first statements may have failed busy, so the table may not exist yet.
      for (const char* sql :
           {"CREATE TABLE IF NOT EXISTS t (x INTEGER)", "INSERT INTO t VALUES (1)"}) {
        const std::string answer = peer.Ask(std::string("exec ") + sql);
        EXPECT_TRUE(answer.starts_with("ok ")) << answer << " (the provider stayed broken)";
      }
    }
    EXPECT_EQ(Peers[0].Ask("query SELECT count(*) FROM t"), "ok 4");
    for (TSyncPeer& peer : Peers) ASSERT_EQ(peer.Ask("close"), "ok");
  }
}

}  // namespace
}  // namespace tamsora::sqlite
