#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace tamsora::test {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ProviderConfig(const std::string& library, const std::string& database) {
  return R"({"objects": {"provider": {"class": "TSQLiteDataProvider", "LibName": ")" + library +
         R"(", "DataBaseFile": ")" + database + R"(", "Log": {"ref": "log"}}}})";
}

// The guide shows the example's source; what readers copy must be what CI builds and runs.
TEST(HostingGuideExample, IsTheSourceThatIsBuiltAndRun) {
  const std::string guide = ReadFile(std::string(TAMSORA_SOURCE_DIR) + "/docs/hosting.md");
  const std::string opening = "```cpp\n// quick_host.cpp";
  const std::size_t start = guide.find(opening);
  ASSERT_NE(start, std::string::npos) << "the guide lost its example";
  const std::size_t code = start + std::string("```cpp\n").size();
  const std::size_t end = guide.find("```", code);
  EXPECT_EQ(guide.substr(code, end - code),
            ReadFile(std::string(TAMSORA_SOURCE_DIR) + "/examples/hosting/quick_host.cpp"));
}

// Its main path prints the sum; its error paths end with exit 1 and the module's message (the
// handler runs while the module is loaded: no crash).
TEST(HostingGuideExample, RunsAndReportsTheModulesFailures) {
  TempDir temp;
  const struct {
    std::string Name;
    std::string Config;
    int ExitCode;
    std::string Out;
    std::string ErrStart;
  } cases[] = {
      {"works", ProviderConfig(kSqlCipherLibrary, temp.File("works.db")), 0, "12.5\n", ""},
      {"plain-sqlite", ProviderConfig(kPlainSqliteLibrary, temp.File("plain.db")), 1, "",
       "quick_host: Load sqlite library failed."},
      {"no-such-class", R"({"objects": {"provider": {"class": "TNothing"}}})", 1, "",
       "quick_host: objects.provider"},
  };
  for (const auto& entry : cases) {
    const std::string config = temp.File(entry.Name + ".json");
    std::ofstream(config) << entry.Config;
    const auto run = RunProgram(TAMSORA_QUICK_HOST, {TAMSORA_MODULE_LIBRARY, config});
    EXPECT_EQ(run.ExitCode, entry.ExitCode) << entry.Name << ": " << run.Err;
    EXPECT_EQ(run.Out, entry.Out) << entry.Name;
    EXPECT_NE(run.Err.find(entry.ErrStart), std::string::npos) << entry.Name << ": " << run.Err;
  }
}

// A host built from the contract headers and the hosting guide alone: whatever lock it keeps on
// its host-link objects, the module neither waits for it nor removes or changes the objects;
// with no lock (against the contract) the module loads unlinked.
TEST(MinimalHost, LinksUnderEitherLockAndIsLeftAloneWithoutOne) {
  TempDir temp;
  const struct {
    std::string Lock;
    bool Linked;
  } cases[] = {{"shared", true}, {"exclusive", true}, {"none", false}};
  for (const auto& entry : cases) {
    const auto run = RunProgram(
        TAMSORA_MINIMAL_HOST,
        {TAMSORA_MODULE_LIBRARY, kSqlCipherLibrary, temp.File(entry.Lock + ".db"), entry.Lock},
        {{"MINIMAL_HOST_KEY", "minimal"}});
    EXPECT_EQ(run.ExitCode, 0) << entry.Lock << ": " << run.Out << run.Err;
    EXPECT_NE(run.Out.find("host-link objects intact\n"), std::string::npos) << run.Out;
    if (entry.Linked) {
      EXPECT_EQ(run.Out.find("classes registered: 0\n"), std::string::npos) << run.Out;
      EXPECT_NE(run.Out.find("notes: 1\nunloaded; unload callbacks: 1\n"), std::string::npos)
          << entry.Lock << ": " << run.Out;
    } else {
      EXPECT_EQ(run.Out,
                "loaded; classes registered: 0\nhost-link objects intact\n"
                "unloaded; unload callbacks: 0\n");
    }
  }
  // The key was used: the file is not a plain database.
  EXPECT_NE(ReadFile(temp.File("shared.db")).substr(0, 15), "SQLite format 3");
}

}  // namespace
}  // namespace tamsora::test
