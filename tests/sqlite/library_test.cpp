/*
 * Exercises loading and unloading an SQLite library at run time through TSQLiteLibrary. Load binds
 * a table of function pointers that Api exposes, and it succeeds only for a build that has the key
 * functions. A loaded object keeps its library until Unload, so later Load calls return true
 * whatever name they get. The last two tests cover how a bare file name is resolved: working
 * directory first, then application directory.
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
  EXPECT_NE(api.clear_bindings, nullptr);  // the last entry
  // Calling through the table shows that the pointer really leads into the library, which a null
  // check cannot.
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

TEST_F(SQLiteLibraryTest, FailsForMissingFilesAndFilesThatAreNoLibrary) {
  const std::string junk = Temp.File("junk.so");
  std::ofstream(junk) << "not a shared library";
  // The four names are an absent file, a text file, a directory and an empty name.
  for (const std::string& name :
       {Temp.File("missing.so"), junk, Temp.Path().string(), std::string()}) {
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
  // After unloading, the name counts again, so the same missing file that was accepted above now
  // fails.
  EXPECT_FALSE(library.Load(Temp.File("missing.so")));
}

TEST_F(SQLiteLibraryTest, BareNameIsTheFileInTheWorkingDirectoryNotALibrarySearch) {
  std::filesystem::create_symlink(kSqlCipherLibrary, Temp.Path() / "SQLite3.dll");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Temp.Path());
  TSQLiteLibrary library;
  const bool loaded = library.Load("SQLite3.dll");
  // The working directory belongs to the whole process, so it is put back before the result is
  // checked.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(loaded);
}

// The path source is installed as a plain function without arguments, so the test's directory
// reaches it through this global.
std::string gAppDirectory;
std::string AppDirectory() { return gAppDirectory; }

TEST_F(SQLiteLibraryTest, NameWithoutSuchFileIsLookedUpInTheApplicationDirectory) {
  std::filesystem::create_symlink(kSqlCipherLibrary, Temp.Path() / "SQLite3.dll");
  gAppDirectory = Temp.Path().string() + "/";
  const common::TAppPathSource previous = common::GetAppPathSource();
  common::SetAppPathSource(&AppDirectory);
  TSQLiteLibrary library;
  const bool loaded = library.Load("SQLite3.dll");
  // Restores the shared source before the check, so other tests do not see this directory.
  common::SetAppPathSource(previous);
  EXPECT_TRUE(loaded);
}

}  // namespace
}  // namespace tamsora::sqlite
