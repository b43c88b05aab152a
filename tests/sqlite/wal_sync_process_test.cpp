// Coordinated providers in processes of their own on one file, in the rollback journal and in
// write-ahead logging: a read outside a transaction waits for another process's write
// transaction only in the rollback journal; write transactions take turns in both.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "sync_peer_process.h"
#include "sync_test_support.h"

namespace tamsora::sqlite {
namespace {

using test::TokenText;
using test::TSyncPeer;
using Lines = std::vector<std::string>;

constexpr const char* kKey = "x'1C2D3E4F5A6B7C8D9E0F1A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3C4D5E6F'";

class WalSyncProcess : public tamsora::test::TempDirTest {
 protected:
  void SetUp() override {
    for (TSyncPeer* peer : {&Writer, &Reader}) {
      ASSERT_TRUE(peer->IsReady()) << "sync_peer did not start";
      ASSERT_EQ(peer->Ask(std::string("key ") + kKey), "ok");
    }
  }

  TSyncPeer Writer{Temp.Path().string()};
  TSyncPeer Reader{Temp.Path().string()};
};

TEST_F(WalSyncProcess, AReaderWaitsForTheWritersTransactionOnlyInTheRollbackJournal) {
  struct TCase {
    const char* Journal;
    bool ReaderWaits;
  };
  for (const TCase& c : {TCase{"delete", true}, TCase{"wal", false}}) {
    SCOPED_TRACE(c.Journal);
    const std::string file = Temp.File(std::string(c.Journal) + ".db");
    for (TSyncPeer* peer : {&Writer, &Reader}) {
      ASSERT_EQ(peer->Ask(std::string("journal ") + c.Journal), "ok");
    }
    const std::uint32_t writer = Writer.Open(file);
    ASSERT_TRUE(Writer.Ask("exec CREATE TABLE t (v TEXT)").starts_with("ok "));
    ASSERT_TRUE(Writer.Ask("exec INSERT INTO t VALUES ('committed')").starts_with("ok "));
    // Opened on the file as the writer made it: its first statement reads it at once.
    const std::uint32_t reader = Reader.Open(file);
    ASSERT_EQ(Writer.Ask("begin"), "ok");
    ASSERT_TRUE(Writer.Ask("exec INSERT INTO t VALUES ('pending')").starts_with("ok "));

    const std::size_t from = Reader.Trace().size();
    const std::string owner =
        "TransactionDB: " + TokenText(writer) + "; SQLiteDB: " + TokenText(reader);
    if (c.ReaderWaits) {
      Reader.Send("query SELECT group_concat(v) FROM t");
      EXPECT_TRUE(Reader.TraceShows("WaitForSingleObject begin", from));
      ASSERT_EQ(Writer.Ask("commit"), "ok");
      EXPECT_EQ(Reader.Answer(), "ok committed,pending");
      EXPECT_EQ(Reader.TraceFrom(from),
                (Lines{owner, "WaitForSingleObject begin", "WaitForSingleObject end"}));
    } else {
      // Answered while the writer's transaction is still open, from the last committed state.
      EXPECT_EQ(Reader.Ask("query SELECT group_concat(v) FROM t"), "ok committed");
      EXPECT_EQ(Reader.TraceFrom(from), (Lines{owner}));
      // A second writer still waits for its turn at its begin.
      const std::size_t claim = Reader.Trace().size();
      Reader.Send("begin");
      EXPECT_TRUE(Reader.TraceShows("WaitForSingleObject begin", claim));
      ASSERT_EQ(Writer.Ask("commit"), "ok");
      EXPECT_EQ(Reader.Answer(), "ok");
      EXPECT_TRUE(Reader.Ask("exec INSERT INTO t VALUES ('second')").starts_with("ok "));
      ASSERT_EQ(Reader.Ask("commit"), "ok");
      EXPECT_EQ(Writer.Ask("query SELECT group_concat(v) FROM t"), "ok committed,pending,second");
    }
    EXPECT_EQ(Writer.Ask("query PRAGMA journal_mode"), std::string("ok ") + c.Journal);
    for (TSyncPeer* peer : {&Writer, &Reader}) ASSERT_EQ(peer->Ask("close"), "ok");
  }
}

}  // namespace
}  // namespace tamsora::sqlite
