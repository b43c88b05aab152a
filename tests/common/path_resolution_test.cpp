#include "common/path_resolution.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace tamsora::common {
namespace {

struct TCombineCase {
  const char* Base;
  const char* Rel;
  const char* Expected;
};

TEST(CombinePath, JoinsClimbsAndReexpressesSameDrivePaths) {
  const TCombineCase cases[] = {
      {"C:\\App\\bin\\", "..\\data\\x.db", "C:\\App\\data\\x.db"},
      {"C:\\App\\bin\\", "x.db", "C:\\App\\bin\\x.db"},
      // Same drive, absolute: re-expressed as ..\..\data\x.db, then climbed back.
      {"C:\\App\\bin\\", "C:\\data\\x.db", "C:\\data\\x.db"},
      // Text after a ":" that follows the last "\" names something inside the component before
      // the ":" (x.db:), for Rel and Base alike, not something beside it.
      {"C:\\App\\bin\\", "C:\\data\\x.db:s", "C:\\data\\x.db:\\s"},
      {"C:\\App\\bin\\", "c:\\app\\x.db:s", "C:\\App\\x.db:\\s"},
      {"\\\\srv\\share\\app\\", "\\\\srv\\share\\x.db:s", "\\\\srv\\share\\x.db:\\s"},
      {"C:\\App\\bin\\x.db:", "C:\\App\\bin\\y.db", "C:\\App\\bin\\y.db"},
      // Shared leading components compare ignoring case.
      {"c:\\App\\bin\\", "C:\\APP\\bin\\sub\\x.db", "c:\\App\\bin\\sub\\x.db"},
      {"\\\\srv\\share\\app\\", "\\\\SRV\\share\\data\\x.db", "\\\\srv\\share\\data\\x.db"},
      // A name without a drive is never re-expressed, not even against a base without one.
      {"\\App\\bin\\", "data\\x.db", "\\App\\bin\\data\\x.db"},
      {"app\\bin\\", "x.db", "app\\bin\\x.db"},
      // Climbing stops at a component without separators.
      {"C:\\App\\", "..\\..\\..\\x.db", "C:\\x.db"},
      // The join uses the first separator of Base; ".." climbs on either separator.
      {"/opt/app/", "db/x.db", "/opt/app/db/x.db"},
      {"/opt/app/", "../x.db", "/opt/x.db"},
      {"/opt/app", "..\\lib\\x.so", "/opt/lib\\x.so"},
      {"/opt/app//", "//db/x.db", "/opt/app/db/x.db"},
      // Blank input gives the empty string; blanks around the names are trimmed.
      {"  \t", "x.db", ""},
      {"/opt/app/", " \r\n", ""},
      {" /opt/app/ ", " x.db ", "/opt/app/x.db"},
  };
  for (const TCombineCase& c : cases) {
    EXPECT_EQ(CombinePath(c.Base, c.Rel), c.Expected) << c.Base << " + " << c.Rel;
  }
}

TEST(PathComponents, SeparatorPositionsAndParentsTreatBothSeparatorsAlike) {
  EXPECT_EQ(FirstSeparatorPos("ab/c\\d"), 3);
  EXPECT_EQ(LastSeparatorPos("ab/c\\d"), 5);
  EXPECT_EQ(FirstSeparatorPos("abc"), -1);
  EXPECT_EQ(LastSeparatorPos(""), -1);

  std::string path = "/a/b\\\\";
  ParentPath(path);
  EXPECT_EQ(path, "/a");
  path = "C:";
  ParentPath(path);
  EXPECT_EQ(path, "C:");
  path = "/x";
  ParentPath(path);
  EXPECT_EQ(path, "");

  path = "\\/a/\\";
  StripLeadingSeparators(path);
  EXPECT_EQ(path, "a/\\");
  StripTrailingSeparators(path);
  EXPECT_EQ(path, "a");
}

TEST(SplitPercentPrefix, NeedsLeadingAndClosingPercent) {
  std::string names = "unchanged";
  std::string rest;
  ASSERT_TRUE(SplitPercentPrefix("%A|B%\\x.db", names, rest));
  EXPECT_EQ(names, "A|B");
  EXPECT_EQ(rest, "\\x.db");
  ASSERT_TRUE(SplitPercentPrefix("%%\\x.db", names, rest));
  EXPECT_EQ(names, "");
  EXPECT_EQ(rest, "\\x.db");
  for (const char* text : {"%APPDATA", "x%A%", ""}) {
    EXPECT_FALSE(SplitPercentPrefix(text, names, rest)) << text;
  }
}

TEST(ParseRegistryPath, SplitsRootSubKeyAndValueName) {
  TRegistryRoot root = TRegistryRoot::None;
  std::string subKey;
  std::string valueName;
  ASSERT_TRUE(ParseRegistryPath("hkey_local_machine\\Software\\Vendor@InstallDir", root, subKey,
                                valueName));
  EXPECT_EQ(root, TRegistryRoot::LocalMachine);
  EXPECT_EQ(subKey, "Software\\Vendor");
  EXPECT_EQ(valueName, "InstallDir");

  ASSERT_TRUE(ParseRegistryPath("HKEY_CURRENT_USER\\Key@", root, subKey, valueName));
  EXPECT_EQ(root, TRegistryRoot::CurrentUser);
  EXPECT_EQ(valueName, "");

  // An empty subkey parses but names no root, so no key can open.
  ASSERT_TRUE(ParseRegistryPath("HKEY_LOCAL_MACHINE\\@InstallDir", root, subKey, valueName));
  EXPECT_EQ(root, TRegistryRoot::None);

  for (const char* text : {"HKEY_NOPE\\Key@V", "HKEY_LOCAL_MACHINE@V", "HKEY_USERS\\Key"}) {
    EXPECT_FALSE(ParseRegistryPath(text, root, subKey, valueName)) << text;
  }
}

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A test registry installed for the fixture's life, and an environment variable of its own.
class SpecialFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<TMemoryRegistry>();
    registry->SetString(TRegistryRoot::CurrentUser, kShellFolders, "Personal", "/home/me/docs");
    registry->SetString(TRegistryRoot::LocalMachine, kShellFolders, "Common AppData",
                        "/srv/common");
    registry->SetString(TRegistryRoot::LocalMachine, kShellFolders, "Personal", "/srv/personal");
    registry->SetString(TRegistryRoot::LocalMachine, "Software\\Vendor", "InstallDir",
                        "/opt/vendor");
    registry->SetString(TRegistryRoot::LocalMachine, "Software\\Vendor64", "InstallDir",
                        "/opt/vendor64", /*requiresWow64=*/true);
    registry->SetString(TRegistryRoot::LocalMachine, "Software\\Vendor", "", "/opt/default");
    registry->SetInteger(TRegistryRoot::LocalMachine, "Software\\Vendor", "Version", 7);
    SetRegistrySource(registry);
    ::setenv("TAMSORA_TEST_APPDATA", "/home/me/.appdata", 1);
    ::unsetenv("TAMSORA_TEST_NOSUCHVAR");
  }
  void TearDown() override {
    SetRegistrySource(nullptr);
    ::unsetenv("TAMSORA_TEST_APPDATA");
  }

  static std::string Expanded(std::string path) {
    const std::string original = path;
    if (!ExpandSpecialFolder(path)) {
      EXPECT_EQ(path, original) << "a failed expansion changed the path";
      return "<unresolved>";
    }
    return path;
  }
};

TEST_F(SpecialFolders, LooksUpEnvironmentShellFoldersAndRegistryForms) {
  const struct {
    const char* Path;
    const char* Expected;
  } cases[] = {
      // The first name that resolves wins; the rest follows without a separator added.
      {"%TAMSORA_TEST_NOSUCHVAR|TAMSORA_TEST_APPDATA%\\x.db", "/home/me/.appdata\\x.db"},
      {"%||TAMSORA_TEST_APPDATA|%/x.db", "/home/me/.appdata/x.db"},
      // Shell folders: the current user's first, the machine's second.
      {"%Personal%/x.db", "/home/me/docs/x.db"},
      {"%Common AppData%x.db", "/srv/commonx.db"},
      {"%HKEY_LOCAL_MACHINE\\Software\\Vendor@InstallDir%\\db\\x.db", "/opt/vendor\\db\\x.db"},
      {"%HKEY_LOCAL_MACHINE\\Software\\Vendor@%/x.db", "/opt/default/x.db"},
      // A key of the other registry view opens on the second attempt.
      {"%HKEY_LOCAL_MACHINE\\Software\\Vendor64@InstallDir%", "/opt/vendor64"},
      {"%HKEY_LOCAL_MACHINE\\@InstallDir%\\x.db", "<unresolved>"},
      {"%HKEY_LOCAL_MACHINE\\Software\\Vendor@Missing%", "<unresolved>"},
      // Names are used exactly: no trimming.
      {"% TAMSORA_TEST_APPDATA%", "<unresolved>"},
      {"%TAMSORA_TEST_APPDATA", "<unresolved>"},
      {"%%\\x.db", "<unresolved>"},
      {"plain/x.db", "<unresolved>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expanded(c.Path), c.Expected) << c.Path;
}

TEST_F(SpecialFolders, NonStringRegistryValueRaises) {
  std::string path = "%HKEY_LOCAL_MACHINE\\Software\\Vendor@Version%";
  EXPECT_TRUE(test::ThrowsWithMessage<ERegistryException>([&] { ExpandSpecialFolder(path); },
                                                          "Invalid data type for 'Version'"));
}

TEST(SpecialFolderRegistry, FindsNothingWithoutAnInstalledSource) {
  SetRegistrySource(nullptr);
  std::string path = "%HKEY_LOCAL_MACHINE\\Software\\Vendor@InstallDir%";
  EXPECT_FALSE(ExpandSpecialFolder(path));
}

std::string TestAppPath() { return "/opt/app/"; }

class ResolvePathTest : public test::TempDirTest {
 protected:
  void TearDown() override { SetAppPathSource(nullptr); }
};

TEST_F(ResolvePathTest, CombinesRelativeNamesWithTheApplicationDirectory) {
  SetAppPathSource(&TestAppPath);
  EXPECT_EQ(ResolvePath("db/x.db"), "/opt/app/db/x.db");
  EXPECT_EQ(ResolvePath("../lib/x.so"), "/opt/lib/x.so");
  // Forms that do not resolve are combined like any other name.
  EXPECT_EQ(ResolvePath("%TAMSORA_TEST_NOSUCHVAR%x.db"), "/opt/app/%TAMSORA_TEST_NOSUCHVAR%x.db");
}

TEST_F(ResolvePathTest, KeepsExistingFilesAbsoluteNamesAndNamesWithoutHost) {
  const std::string existing = Temp.File("there.db");
  std::ofstream(existing) << "x";
  SetAppPathSource(&TestAppPath);
  EXPECT_EQ(ResolvePath(existing), existing);
  // An absolute name of this platform stays even when the file does not exist yet.
  EXPECT_EQ(ResolvePath(Temp.File("new.db")), Temp.File("new.db"));
  // A directory is no file: the name is combined.
  EXPECT_EQ(ResolvePath("."), "/opt/app/.");
  SetAppPathSource(nullptr);
  EXPECT_EQ(ResolvePath("db/x.db"), "db/x.db");
}

TEST_F(ResolvePathTest, SpecialFolderResultIsTakenWhetherOrNotItExists) {
  ::setenv("TAMSORA_TEST_APPDATA", "/nonexistent/appdata", 1);
  SetAppPathSource(&TestAppPath);
  EXPECT_EQ(ResolvePath("%TAMSORA_TEST_APPDATA%/x.db"), "/nonexistent/appdata/x.db");
  ::unsetenv("TAMSORA_TEST_APPDATA");
}

// Library names never resolve against the working directory, even where a file of that name
// exists there: bare names go to the system loader, names with a folder to the application
// directory or nowhere.
TEST_F(ResolvePathTest, LibraryNamesNeverResolveAgainstTheWorkingDirectory) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Temp.Path());
  std::filesystem::create_directory("lib");
  std::ofstream("lib/x.so") << "x";
  std::ofstream("x.so") << "x";
  ::setenv("TAMSORA_TEST_LIBDIR", "/opt/libs", 1);
  struct Case {
    const char* Name;
    bool WithHost;
    bool SystemSearch;
    std::string Resolved;  // "" when the name does not resolve
  };
  const Case cases[] = {
      {"x.so", true, true, "x.so"},
      {"libsqlcipher.so.0", false, true, "libsqlcipher.so.0"},
      {"lib/x.so", true, false, "/opt/app/lib/x.so"},
      {"lib/x.so", false, false, ""},
      {"./x.so", false, false, ""},
      {"../lib/x.so", true, false, "/opt/lib/x.so"},
      {"/usr/lib/x.so", false, false, "/usr/lib/x.so"},
      {"%TAMSORA_TEST_LIBDIR%/x.so", false, false, "/opt/libs/x.so"},
      {"", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.WithHost ? " with host" : " without host"));
    SetAppPathSource(c.WithHost ? &TestAppPath : nullptr);
    const TLibraryName library = ResolveLibraryName(c.Name);
    EXPECT_EQ(library.SystemSearch, c.SystemSearch);
    EXPECT_EQ(library.Name, c.Resolved);
    EXPECT_EQ(library.Error.empty(), !c.Resolved.empty()) << library.Error;
  }
  ::unsetenv("TAMSORA_TEST_LIBDIR");
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace tamsora::common
