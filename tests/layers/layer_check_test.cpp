// scripts/check_layers.sh as a real process: clean on this repository, and failing, with the
// offending file and line named, on a tree where one bad include or declaration is planted.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/shell_command.h"
#include "support/test_support.h"

namespace tamsora::test {
namespace {

// Status stays -1 when the shell could not be started or the check did not exit by itself, so such
// a run matches neither the 0 nor the 1 that the tests expect.
struct TCheckResult {
  int Status = -1;
  std::string Output;
};

// Runs the check on the tree at root; its exit status and what it wrote (stderr included).
TCheckResult RunCheck(const std::string& root) {
  // Both paths are quoted but the redirection is not, because the shell has to act on it: popen
  // hands over standard output only.
  const std::string command =
      ShellQuoted(std::string(TAMSORA_SOURCE_DIR) + "/scripts/check_layers.sh") + " " +
      ShellQuoted(root) + " 2>&1";
  TCheckResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  // The pipe is read to its end before pclose, so a check with much to say cannot block on a full
  // pipe. The last block is usually short, hence the append of read bytes and not of the whole
  // buffer.
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.Output.append(buffer.data(), read);
  const int status = pclose(pipe);
  // pclose returns a wait status, not an exit code: on Linux an exit with 1 arrives as 256, and
  // WEXITSTATUS turns it back into 1.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Writes text to root/relative, making its folders.
void Plant(const std::filesystem::path& root, const std::string& relative,
           const std::string& text) {
  const std::filesystem::path file = root / relative;
  std::filesystem::create_directories(file.parent_path());
  // Opening truncates, so planting a path a second time replaces its text. The temporary stream
  // closes at the end of the statement, which puts the text in the file before the check starts.
  std::ofstream(file) << text;
}

// A tree that keeps the order: each layer includes one below it, the hosts what they may see.
void PlantCleanTree(const std::filesystem::path& root) {
  // The folder is made by hand because copy_file, unlike Plant, does not create it.
  std::filesystem::create_directories(root / "src/platform");
  std::filesystem::copy_file(std::string(TAMSORA_SOURCE_DIR) + "/src/platform/CMakeLists.txt",
                             root / "src/platform/CMakeLists.txt");
  Plant(root, "src/platform/file_linux.cpp", "#include <unistd.h>\n#include \"tamsora/types.h\"\n");
  Plant(root, "src/sqlite/provider.cpp", "#include \"data/record_cursor.h\"\n");
  Plant(root, "src/sqlite/CMakeLists.txt",
        "tamsora_add_library(tamsora_sqlite\n  SOURCES provider.cpp\n  DEPS tamsora_data)\n");
  Plant(root, "src/services/connection.cpp",
        "#include \"sqlite/provider.h\"\n#include \"host/host_link.h\"\n");
  Plant(root, "hostkit/host.cpp",
        "#include \"platform/dynamic_library.h\"\n#include \"runtime/message_text.h\"\n");
  Plant(root, "apps/tamsora/main.cpp", "#include \"commands.h\"\n#include \"tamsora/object.h\"\n");
}

using LayerCheckTree = TempDirTest;

TEST(LayerCheck, ThisRepositoryKeepsTheOrder) {
  const TCheckResult result = RunCheck(TAMSORA_SOURCE_DIR);
  EXPECT_EQ(result.Status, 0) << result.Output;
}

// The control for the offence cases below: they plant into this same tree, so their exit status 1
// means something only while the tree alone gives 0.
TEST_F(LayerCheckTree, PassesAPlantedTreeThatKeepsTheOrder) {
  PlantCleanTree(Temp.Path());
  const TCheckResult result = RunCheck(Temp.Path().string());
  EXPECT_EQ(result.Status, 0) << result.Output;
}

struct TPlantedOffence {
  const char* File;
  const char* Text;
  const char* Reported;  // what the check's output names
};

// GoogleTest finds this by argument-dependent lookup and names a case by its file; without it the
// parameter would be printed as raw bytes.
void PrintTo(const TPlantedOffence& offence, std::ostream* out) { *out << offence.File; }

// Each parameter gets a new fixture and with it a new folder, so a tree holds one offence at most.
class LayerCheckOffence : public ::testing::TestWithParam<TPlantedOffence> {
 protected:
  TempDir Temp;
};

TEST_P(LayerCheckOffence, FailsAndNamesIt) {
  PlantCleanTree(Temp.Path());
  Plant(Temp.Path(), GetParam().File, GetParam().Text);
  const TCheckResult result = RunCheck(Temp.Path().string());
  EXPECT_EQ(result.Status, 1) << result.Output;
  EXPECT_NE(result.Output.find(GetParam().Reported), std::string::npos) << result.Output;
}

INSTANTIATE_TEST_SUITE_P(
    Planted, LayerCheckOffence,
    ::testing::Values(
        TPlantedOffence{"src/platform/environment_linux.cpp",
                        "#include <stdlib.h>\n#include \"services/sql_map.h\"\n",
                        "src/platform/environment_linux.cpp:2: includes \"services/sql_map.h\""},
        TPlantedOffence{"src/sqlite/query.cpp",
                        "#include \"sqlite/x.h\"\n#include \"postgres/y.h\"\n",
                        "src/sqlite/query.cpp:2: includes \"postgres/y.h\""},
        TPlantedOffence{"src/common/hash_list.h",
                        "#pragma once\n#include \"common/x.h\"\n#include \"data/z.h\"\n",
                        "src/common/hash_list.h:3: includes \"data/z.h\""},
        TPlantedOffence{"src/data/row.cpp", "#include \"support/x.h\"\n",
                        "src/data/row.cpp:1: includes \"support/x.h\""},
        TPlantedOffence{"src/sqlite/CMakeLists.txt",
                        "tamsora_add_library(tamsora_sqlite\n  SOURCES a.cpp\n  DEPS tamsora_data\n"
                        "    tamsora_services)\n",
                        "src/sqlite/CMakeLists.txt: declares tamsora_services"},
        TPlantedOffence{"hostkit/host_registry.cpp", "#include \"common/registry.h\"\n",
                        "hostkit/host_registry.cpp:1: includes \"common/registry.h\""},
        TPlantedOffence{"apps/tamsora/wait.cpp", "#include \"platform/named_event.h\"\n",
                        "apps/tamsora/wait.cpp:1: includes \"platform/named_event.h\""},
        TPlantedOffence{"src/host/host_link.cpp", "  #include <dlfcn.h>\n",
                        "src/host/host_link.cpp:1: #include <dlfcn.h>: only src/platform"},
        TPlantedOffence{"src/tools/x.cpp", "int x;\n", "src/tools: a folder that is not a layer"}));

}  // namespace
}  // namespace tamsora::test
