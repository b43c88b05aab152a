// The tool's maintenance commands run as a process on the sample's encrypted database:
// check (exit 1 for a damaged file), backup (the copy keyed as asked) and rekey (both keys from
// the environment, never the command line; also decrypting and encrypting a plain file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tool_test.h"

namespace tamsora::test {
namespace {

// Runs check, backup and rekey on the sample database and judges the result mostly by reading the
// data back. Each test first creates the products, then runs its commands through OnShop.
// ProductsWithKey queries a given database file with a given key: equal output shows that the rows
// survived, and a nonzero exit shows that the key does not open the file.
class MaintenanceToolTest : public ToolTest {
 protected:
  std::string Database() const { return Temp.File("shop.db"); }
  // The sample's products read from the database file with key.
  TProgramRun ProductsWithKey(const std::string& file, const std::string& key) {
    std::string config = ReadFile(Config);
    const std::string shipped = "\"shop.db\"";
    // Only the quoted file name in the configuration changes, so the query runs with the sample's
    // other settings. The name must occur there: otherwise find returns npos and replace throws.
    config.replace(config.find(shipped), shipped.size(), "\"" + file + "\"");
    const std::string other = Temp.File("other.json");
    // other.json is written anew on each call, and the unnamed stream closes it before the tool
    // reads it.
    std::ofstream(other) << config;
    return Tool({"query", "--config", other, "--provider", "shop", "select name from product"},
                {{"TAMSORA_KEY", key}});
  }
};

TEST_F(MaintenanceToolTest, CheckReportsASoundFileAndExitsOneForADamagedOne) {
  CreateProducts();
  const auto sound = OnShop("check", {});
  EXPECT_EQ(sound.ExitCode, 0) << sound.Err;
  EXPECT_EQ(sound.Out, "integrity: ok\ncipher: the engine's defaults\n");
  {
    // A page of the encrypted file overwritten: the engine cannot read it any more.
    std::fstream bytes(Database(), std::ios::in | std::ios::out | std::ios::binary);
    // Bytes 1024 to 2047 are replaced; the first 1024 and the file's length stay as they were.
    bytes.seekp(1024);
    const std::string garbage(1024, '\x5a');
    bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const auto damaged = OnShop("check", {});
  EXPECT_EQ(damaged.ExitCode, 1) << damaged.Out << damaged.Err;
  // The report may come on either stream, so the test asks only that something is said.
  EXPECT_NE(damaged.Out + damaged.Err, "");
}

TEST_F(MaintenanceToolTest, BackupCopiesWithTheProvidersKeyOrTheCopyKeyFromTheEnvironment) {
  CreateProducts();
  const std::string sameKey = Temp.File("same.db");
  const std::string ownKey = Temp.File("own.db");
  const auto same = OnShop("backup", {sameKey});
  ASSERT_EQ(same.ExitCode, 0) << same.Err;
  // The command line carries just the name of the variable, COPY_KEY; the key itself is in the
  // environment.
  const auto own =
      OnShop("backup", {ownKey, "--copy-key-env", "COPY_KEY"}, {{"COPY_KEY", "copy secret"}});
  ASSERT_EQ(own.ExitCode, 0) << own.Err;
  EXPECT_EQ(ProductsWithKey(sameKey, "correct horse").Out,
            ProductsWithKey(Database(), "correct horse").Out);
  EXPECT_EQ(ProductsWithKey(ownKey, "copy secret").Out,
            ProductsWithKey(Database(), "correct horse").Out);
  // The provider's key must fail here, or the copy was not written under its own key.
  EXPECT_NE(ProductsWithKey(ownKey, "correct horse").ExitCode, 0);
  for (const auto& run : {same, own}) {
    EXPECT_EQ((run.Out + run.Err).find("secret"), std::string::npos);
  }
}

TEST_F(MaintenanceToolTest, RekeyTakesTheNewKeyFromTheEnvironmentAndRefusesWithoutOne) {
  CreateProducts();
  // Read before any rekey, as the old key will not open the file afterwards.
  const std::string before = ProductsWithKey(Database(), "correct horse").Out;
  const auto none = OnShop("rekey", {});
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_NE(none.Err.find("no new key: set TAMSORA_NEW_KEY or give --ask-new-key"),
            std::string::npos)
      << none.Err;
  // A key of blanks is refused with the same exit code as a missing one.
  const auto blank = OnShop("rekey", {}, {{"TAMSORA_NEW_KEY", "  "}});
  EXPECT_EQ(blank.ExitCode, 2) << blank.Err;
  // Its success also shows that the two refused runs left the file usable with its old key.
  const auto rekeyed = OnShop("rekey", {}, {{"TAMSORA_NEW_KEY", "battery staple"}});
  ASSERT_EQ(rekeyed.ExitCode, 0) << rekeyed.Err;
  EXPECT_EQ((rekeyed.Out + rekeyed.Err).find("battery"), std::string::npos);
  EXPECT_NE(ProductsWithKey(Database(), "correct horse").ExitCode, 0);
  const auto after = ProductsWithKey(Database(), "battery staple");
  EXPECT_EQ(after.ExitCode, 0) << after.Err;
  EXPECT_EQ(after.Out, before);
}

TEST_F(MaintenanceToolTest, RekeyDecryptsAFileAndEncryptsAPlainOne) {
  CreateProducts();
  const std::string before = ProductsWithKey(Database(), "correct horse").Out;
  // The two options contradict each other, one asking for no key and the other for a new one, so
  // the call is a usage error.
  const auto both = OnShop("rekey", {"--decrypt", "--ask-new-key"});
  EXPECT_EQ(both.ExitCode, 2) << both.Err;
  // With --decrypt the new key in the environment is ignored: the file turns out plain, not
  // encrypted with "unused".
  const auto decrypted = OnShop("rekey", {"--decrypt"}, {{"TAMSORA_NEW_KEY", "unused"}});
  ASSERT_EQ(decrypted.ExitCode, 0) << decrypted.Err;
  std::ifstream bytes(Database(), std::ios::binary);
  // A plain SQLite file begins with this 15-character text, which an encrypted header would not
  // show.
  std::string header(15, '\0');
  bytes.read(header.data(), 15);
  EXPECT_EQ(header, "SQLite format 3");
  const auto plain = OnShop("query", {"--key-env", "", "select name from product"});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
  EXPECT_EQ(plain.Out, before);
  // The empty --key-env says that the current file has no key, while the new key still comes from
  // TAMSORA_NEW_KEY.
  const auto encrypted =
      OnShop("rekey", {"--key-env", ""}, {{"TAMSORA_NEW_KEY", "battery staple"}});
  ASSERT_EQ(encrypted.ExitCode, 0) << encrypted.Err;
  EXPECT_EQ((encrypted.Out + encrypted.Err).find("battery"), std::string::npos);
  // Opening without a key must fail now, which shows that the file really was encrypted.
  EXPECT_NE(OnShop("query", {"--key-env", "", "select name from product"}).ExitCode, 0);
  const auto after = ProductsWithKey(Database(), "battery staple");
  EXPECT_EQ(after.ExitCode, 0) << after.Err;
  EXPECT_EQ(after.Out, before);
}

}  // namespace
}  // namespace tamsora::test
