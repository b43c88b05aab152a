// The tool's error lines say first what the user acts on: the engine's own words for a statement
// it cannot read, how the key is given when the key is wrong, the bound an option must keep, the
// library a provider could not load, and the command whose help explains a usage error.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "support/program_run.h"
#include "support/test_support.h"
#include "tool_test.h"

namespace tamsora::test {
namespace {

class ToolMessagesTest : public TempDirTest {};

TEST_F(ToolMessagesTest, EachErrorLineStartsWithWhatToFix) {
  const std::string db = Temp.File("m.db");
  const std::map<std::string, std::string> key{{"TAMSORA_KEY", "right key"}};
  ASSERT_EQ(RunProgram(TAMSORA_TOOL, {"exec", "-q", db, "create table t (x)"}, key).ExitCode, 0);
  const std::string config = Temp.File("nolib.json");
  std::ofstream(config) << R"({"objects": {"db": {"class": "TSQLiteDataProvider",
      "LibName": "libtamsora-no-such-engine.so.0", "DataBaseFile": "n.db"}}})";
  const struct {
    Arguments Line;
    std::map<std::string, std::string> Environment;
    int ExitCode;
    std::string Starts;
    std::string Holds;
  } cases[] = {
      {{"query", db, "selct x from t"},
       key,
       1,
       "tamsora: near \"selct\": syntax error. Error executing SQL. Error [1]: ",
       "\"selct x from t\""},
      {{"query", db, "select 'a\": b' fro t"},
       key,
       1,
       "tamsora: near \"t\": syntax error. Error executing SQL. Error [1]: ",
       "\"select 'a\": b' fro t\""},
      {{"query", db, "select x from t"},
       {{"TAMSORA_KEY", "wrong key"}},
       1,
       "tamsora: Error executing SQL. Error [26]: ",
       "(is the key right? the tool takes it from TAMSORA_KEY, or from a prompt with --ask-key)"},
      {{"query", "--limit", "-1", db, "select x from t"},
       key,
       2,
       "tamsora: --limit: must be 0 or more",
       "(see tamsora query --help)"},
      {{"query", "--config", config, "--provider", "db", "select 1"},
       {},
       2,
       "tamsora: Load sqlite library failed. libtamsora-no-such-engine.so.0",
       "libtamsora-no-such-engine.so.0"},
      {{"export", "--no-such-option"}, {}, 2, "tamsora: ", "(see tamsora export --help)"},
  };
  for (const auto& entry : cases) {
    const auto run = RunProgram(TAMSORA_TOOL, entry.Line, entry.Environment);
    const std::string line = entry.Line.front() + " " + entry.Line.back();
    EXPECT_EQ(run.ExitCode, entry.ExitCode) << line << ": " << run.Err;
    EXPECT_EQ(run.Err.rfind(entry.Starts, 0), 0U) << line << ": " << run.Err;
    EXPECT_NE(run.Err.find(entry.Holds), std::string::npos) << line << ": " << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "not one line: " << run.Err;
  }
}

}  // namespace
}  // namespace tamsora::test
