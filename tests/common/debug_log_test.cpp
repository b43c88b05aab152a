/*
 * Drives the debug log with made-up process data in a temporary directory and reads the trace file
 * back. The log is state shared by the whole module: DebugLogStart looks for the switch and
 * settles the answer, WriteDebugLog adds timestamped lines while it is on, and DebugLogEnd writes
 * the separator and resets the state so that the next start decides anew. The fixture ends the log
 * after each of its tests, so one test's start does not block the next. The last tests use the
 * real process instead.
 */
#include "common/debug_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tamsora::common {
namespace {

namespace fs = std::filesystem;

class DebugLog : public tamsora::test::TempDirTest {
 protected:
  // Many tests have already ended the log themselves, so a second DebugLogEnd has to do no harm.
  void TearDown() override { DebugLogEnd(); }

  // Fixed names and ids make the start line and the file name predictable: Storage.so and 5120
  // give the Storage.so_5120.log of TraceFile.
  DebugLogOptions Options(std::vector<std::string> arguments) const {
    DebugLogOptions options;
    options.Arguments = std::move(arguments);
    options.ExecutableName = "host.exe";
    options.ProcessId = 5120;
    options.MainThreadId = 5121;
    options.ModuleDirectory = Temp.Path().string() + "/";
    options.ModuleFileName = "Storage.so";
    return options;
  }
  std::string TraceFile() const { return Temp.File("Storage.so_5120.log"); }
  std::string TraceContent() const {
    std::ifstream file(TraceFile(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }
};

const std::string kStamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  )";

TEST_F(DebugLog, WritesTheExactStartLineMessagesAndSeparator) {
  DebugLogStart(Options({"/opt/host/host.exe", "/debug", "x y"}));
  EXPECT_TRUE(DebugLogEnabled());
  WriteDebugLog("");  // nothing, not even a timestamp
  WriteDebugLog("lock wait \"db\"");
  DebugLogEnd();
  // The pattern must match the whole file, so a stray line, such as a bare timestamp for the empty
  // message, fails the test. Arguments are joined by blanks without quotes: x y is one argument
  // but reads like two.
  const std::regex expected(kStamp +
                            R"(Process begin;Name: host\.exe; handle: 5120; UIThreadID: 5121; )"
                            R"(CommandLine: /opt/host/host\.exe /debug x y;\r\n)" +
                            kStamp + "lock wait \"db\"\r\n" + kStamp + "<<={48}>>\r\n");
  const std::string content = TraceContent();
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
  EXPECT_FALSE(DebugLogEnabled());
}

TEST_F(DebugLog, SwitchIsADashOrSlashDebugAfterTheProgramName) {
  struct Case {
    std::vector<std::string> Arguments;
    bool Enabled;
  };
  // Letter case does not matter, but the argument must match as a whole, with a single dash or
  // slash. The first element is the program name and does not count, even when it reads /DEBUG.
  const std::vector<Case> cases = {
      {{"host", "-DEBUG"}, true},      {{"host", "/debug"}, true},
      {{"host", "a", "-Debug"}, true}, {{"host", "-DEBUGX"}, false},
      {{"host", "DEBUG"}, false},      {{"/DEBUG"}, false},
      {{"host", "--debug"}, false},    {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.empty() ? "(none)" : c.Arguments.back());
    DebugLogStart(Options(c.Arguments));
    EXPECT_EQ(DebugLogEnabled(), c.Enabled);
    WriteDebugLog("line");
    DebugLogEnd();
    EXPECT_EQ(fs::exists(TraceFile()), c.Enabled);  // without the switch: no file, ever
    // Removed so that the next case does not find this one's file.
    fs::remove(TraceFile());
  }
}

TEST_F(DebugLog, AppendsToAFileLeftBehindAndCreatesNewOnesForTheOwnerOnly) {
  DebugLogStart(Options({"host", "-DEBUG"}));
  DebugLogEnd();
  EXPECT_EQ(fs::status(TraceFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string firstRun = TraceContent();
  // With an empty first run the prefix comparison below would hold whatever the second run did.
  ASSERT_FALSE(firstRun.empty());

  DebugLogStart(Options({"host", "-DEBUG"}));
  WriteDebugLog("second run");
  DebugLogEnd();
  const std::string both = TraceContent();
  EXPECT_EQ(both.substr(0, firstRun.size()), firstRun);
  EXPECT_NE(both.find("]  second run\r\n"), std::string::npos);
}

// Whatever another user planted under the trace's predictable name is left alone: no symlink
// is followed, no second name of a file is written, no file that others may read is appended
// to, and a pipe does not block the module.
TEST_F(DebugLog, APlantedNameIsNeitherFollowedNorWritten) {
  const std::string victim = Temp.File("victim.txt");
  std::ofstream(victim) << "victim";
  // With access for the owner alone, the hard link has to be refused for being a second name and
  // not for being readable by others, which is a case of its own.
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  struct Plant {
    const char* Name;
    void (*Make)(const std::string& trace, const std::string& victim);
  };
  const Plant plants[] = {
      {"symlink", [](const std::string& trace,
                     const std::string& target) { fs::create_symlink(target, trace); }},
      {"dangling symlink",
       [](const std::string& trace, const std::string& target) {
         fs::create_symlink(target + ".new", trace);
       }},
      {"hard link", [](const std::string& trace,
                       const std::string& target) { fs::create_hard_link(target, trace); }},
      {"readable by others",
       [](const std::string& trace, const std::string&) {
         std::ofstream(trace) << "planted";
         fs::permissions(trace, fs::perms::others_read, fs::perm_options::add);
       }},
      {"pipe",
       [](const std::string& trace, const std::string&) {
         ASSERT_EQ(std::system(("mkfifo -m 600 " + trace).c_str()), 0);
       }},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.Name);
    plant.Make(TraceFile(), victim);
    const auto planted = fs::symlink_status(TraceFile());
    DebugLogStart(Options({"host", "-DEBUG"}));
    WriteDebugLog("secret");
    DebugLogEnd();
    std::ifstream victimFile(victim);
    std::stringstream victimText;
    victimText << victimFile.rdbuf();
    EXPECT_EQ(victimText.str(), "victim");
    EXPECT_FALSE(fs::exists(victim + ".new"));
    EXPECT_EQ(fs::symlink_status(TraceFile()).type(), planted.type());
    // Reading the pipe here would block, as nothing writes to it, and the symlinks are covered by
    // the checks on victim. That leaves the hard link and the file readable by others.
    if (planted.type() == fs::file_type::regular) {
      EXPECT_EQ(TraceContent().find("secret"), std::string::npos);
    }
    // Removes the planted name and not what it points to, so victim is still there for the next
    // plant.
    fs::remove(TraceFile());
  }
}

TEST_F(DebugLog, AFileThatCannotBeCreatedIsSilentlyDropped) {
  DebugLogOptions options = Options({"host", "-DEBUG"});
  options.ModuleDirectory = Temp.File("missing/directory") + "/";
  DebugLogStart(options);
  // Enabled tells whether the switch was given, not whether a trace file could be opened.
  EXPECT_TRUE(DebugLogEnabled());
  EXPECT_NO_THROW(WriteDebugLog("dropped"));
  EXPECT_NO_THROW(DebugLogEnd());
  EXPECT_FALSE(fs::exists(Temp.File("missing")));
}

TEST_F(DebugLog, TheSwitchIsReadOnceUntilUnload) {
  DebugLogStart(Options({"host"}));
  DebugLogStart(Options({"host", "-DEBUG"}));  // ignored: already started
  EXPECT_FALSE(DebugLogEnabled());
}

TEST(ModuleNames, NameTheFileThatHoldsThisCode) {
  // The tests link the foundation statically: the module is the test program itself.
  const std::string directory = ModuleDirectory();
  const std::string name = ModuleFileName();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  // This is the file name of the test program, so renaming its build target means changing it
  // here.
  EXPECT_EQ(name, "common_tests");
  EXPECT_TRUE(fs::equivalent(directory + name, "/proc/self/exe"));
  EXPECT_EQ(ModuleFileName(), name);
}

TEST(ModuleNames, DefaultStartReadsTheRealProcess) {
  DebugLogStart();  // the test program runs without the switch
  EXPECT_FALSE(DebugLogEnabled());
  // This test does not use the fixture, so it has to end the log itself.
  DebugLogEnd();
}

}  // namespace
}  // namespace tamsora::common
