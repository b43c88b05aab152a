// `tamsora check` reports how the file is encrypted: no key, the engine's defaults, or the cipher
// settings that are made; never the key.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tool_test.h"

namespace tamsora::test {
namespace {

// Each case derives its own configuration from the fixture's, lets exec create a database under
// it, then runs check with the same options in a second process. The whole output of check is
// compared, so an extra or missing line fails as well.
TEST_F(ToolTest, CheckReportsTheCipherSettingsButNeverTheKey) {
  struct Case {
    std::string Settings;  // added to the provider's configuration
    std::string KeyVariable;
    std::string Report;
  };
  const Case cases[] = {
      {"", "TAMSORA_KEY", "cipher: the engine's defaults\n"},
      {"\"CipherPageSize\": 4096, \"CipherKDFIterations\": 12000, \"CipherUseHMAC\": \"hmOff\", ",
       "TAMSORA_KEY",
       "cipher: CipherPageSize 4096, CipherKDFIterations 12000, CipherUseHMAC hmOff\n"},
      {"\"CipherUseHMAC\": \"hmOn\", ", "TAMSORA_KEY", "cipher: CipherUseHMAC hmOn\n"},
      {"", "", "cipher: none (no key)\n"},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Settings + c.KeyVariable);
    std::string config = ReadFile(Config);
    // Inserted in front of another member, so each nonempty Settings has to end with a comma to
    // keep the JSON valid.
    config.insert(config.find("\"Readonly\""), c.Settings);
    const std::string database = "db" + std::to_string(++file) + ".db";
    // The 9 characters replaced are shop.db with its two quotes. A new name per case, db1.db to
    // db4.db, keeps a case from opening a file created under other cipher settings.
    config.replace(config.find("\"shop.db\""), 9, "\"" + database + "\"");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool reads it.
    std::ofstream(Temp.File("cipher.json")) << config;
    const Arguments options{
        "--config", Temp.File("cipher.json"), "--provider", "shop", "--key-env", c.KeyVariable};
    Arguments exec{"exec"};
    exec.insert(exec.end(), options.begin(), options.end());
    exec.push_back("create table t (x)");
    const auto created = Tool(exec);
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
    Arguments check{"check"};
    check.insert(check.end(), options.begin(), options.end());
    const auto run = Tool(check);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "integrity: ok\n" + c.Report);
    EXPECT_EQ(run.Out.find("correct horse"), std::string::npos);
  }
}

}  // namespace
}  // namespace tamsora::test
