// tamsora checkpoint on the sample's provider: the log of a database in write-ahead logging is
// copied, and the mode and the provider are checked before the database opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_test.h"

namespace tamsora::test {
namespace {

TEST_F(ToolTest, CheckpointCopiesTheLogInEachModeAndKeepsTheRows) {
  const auto wal = OnShop("query", {"pragma journal_mode=wal"});
  ASSERT_EQ(wal.ExitCode, 0) << wal.Err;
  CreateProducts();
  for (const char* mode : {"passive", "FULL", "Restart", "TRUNCATE"}) {
    SCOPED_TRACE(mode);
    const auto run = OnShop("checkpoint", {"--mode", mode});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::string upper(mode);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(run.Out, "Checkpoint " + upper + ": complete.\n");
    EXPECT_EQ(run.Err, "");
  }
  const auto plain = OnShop("checkpoint", {});
  EXPECT_EQ(plain.Out, "Checkpoint TRUNCATE: complete.\n");
  const auto rows = OnShop("query", {"select count(*) as n from product"});
  EXPECT_NE(rows.Out.find('3'), std::string::npos) << rows.Out;
  EXPECT_FALSE(std::filesystem::exists(Temp.File("shop.db-wal")) &&
               std::filesystem::file_size(Temp.File("shop.db-wal")) > 0)
      << "a log is left with frames in it";
}

TEST_F(ToolTest, CheckpointRefusesAnUnknownModeOrProviderWithoutOpeningTheDatabase) {
  struct TCase {
    Arguments Rest;
    std::string Provider;
    std::string ErrPart;
  };
  const TCase cases[] = {
      {{"--mode", "sideways"},
       "shop",
       "tamsora: --mode: sideways not in {PASSIVE,FULL,RESTART,TRUNCATE} (see tamsora checkpoint "
       "--help)\n"},
      {{}, "missing", "missing"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Provider);
    Arguments arguments{"checkpoint", "--config", Config, "--provider", c.Provider};
    arguments.insert(arguments.end(), c.Rest.begin(), c.Rest.end());
    const auto run = Tool(arguments);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(Temp.File("shop.db"))) << "the database was opened";
  }
}

}  // namespace
}  // namespace tamsora::test
