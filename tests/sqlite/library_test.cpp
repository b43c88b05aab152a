/*
 * Loads the engine through TSQLiteLibrary under different names and checks which entry points get
 * bound, what a failed load reports and what state it leaves behind. Each test makes its own
 * library objects, so no binding carries over from one test to the next. The later tests are about
 * where a name is looked up: the working directory, the system loader's search and the application
 * directory. The two application directory tests steer that lookup through gAppDirectory and a
 * process-wide path source, which they set before the load and put back before they check the
 * results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/path_resolution.h"
#include "sqlite/sqlite_library.h"
#include "support/test_support.h"

namespace tamsora::sqlite {
namespace {

using tamsora::test::kPlainSqliteLibrary;
using tamsora::test::kSqlCipherLibrary;

class SQLiteLibraryTest : public tamsora::test::TempDirTest {};

TEST_F(SQLiteLibraryTest, BindsEveryEntryOfAnEncryptionEnabledBuild) {
  TSQLiteLibrary library;
  ASSERT_TRUE(library.Load(kSqlCipherLibrary));
  EXPECT_TRUE(library.IsLoaded());
  const TSQLiteApi& api = library.Api();
  EXPECT_NE(api.key, nullptr);
  EXPECT_NE(api.bind_parameter_index, nullptr);
  EXPECT_NE(api.get_autocommit, nullptr);  // the last entry
  // Calling through the bound pointer shows that the entry leads to a working function, which a
  // check for null alone would not.
  EXPECT_EQ(std::string(api.libversion()).substr(0, 2), "3.");
}

TEST_F(SQLiteLibraryTest, FailsWithoutTheKeyFunctionsAndRetriesTheWholeLoadLater) {
  TSQLiteLibrary library;
  EXPECT_FALSE(library.Load(kPlainSqliteLibrary));
  EXPECT_FALSE(library.IsLoaded());
  // The incomplete table of the first attempt is not taken as bound.
  ASSERT_TRUE(library.Load(kSqlCipherLibrary));
  EXPECT_NE(library.Api().key, nullptr);
}

TEST_F(SQLiteLibraryTest, BindsAPlainBuildWhenKeysAreOptionalAndGivesItUpWhenRequired) {
  TSQLiteLibrary library;
  const platform::TStatus plain = library.Load(kPlainSqliteLibrary, TKeyFunctions::Optional);
  ASSERT_TRUE(plain) << plain.Message();
  EXPECT_FALSE(library.HasKeyFunctions());
  EXPECT_EQ(library.Api().key, nullptr);
  EXPECT_NE(library.Api().get_autocommit, nullptr);  // the entries after the key ones are bound
  // This load is not answered from the binding already held: the object has a plain build, and
  // asking for key functions makes it drop that build. The next load therefore starts from an
  // unloaded object.
  EXPECT_FALSE(library.Load(kPlainSqliteLibrary, TKeyFunctions::Required));
  EXPECT_FALSE(library.IsLoaded());
  ASSERT_TRUE(library.Load(kSqlCipherLibrary, TKeyFunctions::Optional));
  EXPECT_TRUE(library.HasKeyFunctions());
}

TEST_F(SQLiteLibraryTest, FailsForMissingFilesAndFilesThatAreNoLibrary) {
  const std::string junk = Temp.File("junk.so");
  std::ofstream(junk) << "not a shared library";
  for (const std::string& name :
       {Temp.File("missing.so"), junk, Temp.Path().string(), std::string()}) {
    // A fresh object for each name, so that a failure is that name's own and not what an earlier
    // attempt left.
    TSQLiteLibrary library;
    EXPECT_FALSE(library.Load(name)) << name;
    EXPECT_FALSE(library.IsLoaded()) << name;
  }
}

TEST_F(SQLiteLibraryTest, KeepsTheFirstLibraryUntilUnloaded) {
  TSQLiteLibrary library;
  ASSERT_TRUE(library.Load(kSqlCipherLibrary));
  EXPECT_TRUE(library.Load(Temp.File("missing.so")));  // already bound: the earlier load counts
  EXPECT_TRUE(library.Unload());
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_TRUE(library.Unload());  // nothing loaded
  // The same missing name succeeded above while a library was bound. Its failure here shows that
  // Unload really gave the binding up.
  EXPECT_FALSE(library.Load(Temp.File("missing.so")));
}

// A library planted in the working directory (under the default name, a system library's
// name, or below a folder) is never loaded: a bare name goes to the system loader's search,
// a name with a folder to the application directory, and there is none here.
TEST_F(SQLiteLibraryTest, NothingIsLoadedFromTheWorkingDirectory) {
  // The bare file name of the real library. A file planted under the same name lies in the working
  // directory during the load, so the case that must succeed also shows that the system's file was
  // taken.
  const std::string systemName = std::filesystem::path(kSqlCipherLibrary).filename().string();
  const tamsora::test::PlantedWorkingDirectory planted(
      Temp, {"SQLite3.dll", systemName, "lib/planted.so"});
  struct Case {
    std::string Name;
    bool Loads;
    std::string Error;  // a part of the failure's message
  };
  // The first two cases load the same name twice to look for two separate parts of one failure
  // message.
  const Case cases[] = {
      {"SQLite3.dll", false, "no such file: SQLite3.dll (no application directory to look in); "},
      {"SQLite3.dll", false, "the system loader searched /"},
      {systemName, true, ""},
      {"lib/planted.so", false, "the working directory is never searched"},
      {"./SQLite3.dll", false, "the working directory is never searched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSQLiteLibrary library;
    const platform::TStatus loaded = library.Load(c.Name);
    EXPECT_EQ(loaded.Ok(), c.Loads) << loaded.Message();
    EXPECT_NE(loaded.Message().find(c.Error), std::string::npos) << loaded.Message();
    if (c.Loads) {
      EXPECT_NE(library.Api().key, nullptr);  // the system's encryption-enabled build
    }
  }
  EXPECT_FALSE(planted.Ran());
}

// The path source is handed over as the address of a function without parameters, so the directory
// reaches it through this variable. It must be set before the load that is to use it.
std::string gAppDirectory;
std::string AppDirectory() { return gAppDirectory; }

TEST_F(SQLiteLibraryTest, NameWithoutSuchFileIsLookedUpInTheApplicationDirectory) {
  std::filesystem::create_symlink(kSqlCipherLibrary, Temp.Path() / "SQLite3.dll");
  // The directory ends with a slash because names are appended to it as they are; the message
  // expected for lib/other.so in the next test is built the same way.
  gAppDirectory = Temp.Path().string() + "/";
  const common::TAppPathSource previous = common::GetAppPathSource();
  common::SetAppPathSource(&AppDirectory);
  TSQLiteLibrary library;
  const platform::TStatus loaded = library.Load("SQLite3.dll");
  // The path source belongs to the whole process. Left in place, it would send the lookups of
  // later tests in the same run to a temporary directory that is no longer theirs.
  common::SetAppPathSource(previous);
  EXPECT_TRUE(loaded) << loaded.Message();
}

TEST_F(SQLiteLibraryTest, NameWithAFolderIsTakenFromTheApplicationDirectory) {
  std::filesystem::create_directories(Temp.Path() / "app" / "lib");
  std::filesystem::create_symlink(kSqlCipherLibrary, Temp.Path() / "app" / "lib" / "engine.so");
  gAppDirectory = Temp.Path().string() + "/app/";
  const common::TAppPathSource previous = common::GetAppPathSource();
  common::SetAppPathSource(&AppDirectory);
  TSQLiteLibrary found;
  const platform::TStatus loaded = found.Load("lib/engine.so");
  // A second object is needed here: the first one is bound by now, and a bound library answers a
  // further load with success whatever the name.
  TSQLiteLibrary missing;
  const platform::TStatus loadedMissing = missing.Load("lib/other.so");
  common::SetAppPathSource(previous);
  EXPECT_TRUE(loaded) << loaded.Message();
  EXPECT_FALSE(loadedMissing);
  EXPECT_EQ(loadedMissing.Message(), "no such file: " + gAppDirectory + "lib/other.so");
}

}  // namespace
}  // namespace tamsora::sqlite
