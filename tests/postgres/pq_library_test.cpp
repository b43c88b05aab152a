// The client library's name: a bare name goes to the system loader's own search, a name with a
// folder never resolves against the working directory, and a failure says where the library was
// looked for. No server is needed.
#include "postgres/pq_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/path_resolution.h"
#include "support/test_support.h"

namespace tamsora::postgres::test {
namespace {

class PqLibraryTest : public tamsora::test::TempDirTest {};

std::string gAppDirectory;
std::string AppDirectory() { return gAppDirectory; }

TEST_F(PqLibraryTest, NothingIsLoadedFromTheWorkingDirectory) {
  const tamsora::test::PlantedWorkingDirectory planted(Temp, {"libpq.so.5", "lib/libpq.so.5"});
  struct Case {
    std::string Name;
    bool Loads;
    std::string Error;  // a part of the failure's message
  };
  const Case cases[] = {
      {"libpq.so.5", true, ""},  // the system's library, not the planted file of that name
      {"lib/libpq.so.5", false, "the working directory is never searched"},
      {"./libpq.so.5", false, "the working directory is never searched"},
      {"libpq-absent.so.5", false, "(the system loader searched /"},
      {"", false, "LibName is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPqLibrary library;
    const platform::TStatus loaded = library.Load(c.Name);
    EXPECT_EQ(loaded.Ok(), c.Loads) << loaded.Message();
    EXPECT_NE(loaded.Message().find(c.Error), std::string::npos) << loaded.Message();
  }
  // With an application directory, a name with a folder is the file there.
  gAppDirectory = Temp.Path().string() + "/app/";
  common::SetAppPathSource(&AppDirectory);
  TPqLibrary beside;
  const platform::TStatus besideLoaded = beside.Load("lib/libpq.so.5");
  EXPECT_FALSE(besideLoaded);
  EXPECT_NE(besideLoaded.Message().find(gAppDirectory + "lib/libpq.so.5"), std::string::npos)
      << besideLoaded.Message();
  common::SetAppPathSource(nullptr);
  EXPECT_FALSE(planted.Ran());
}

}  // namespace
}  // namespace tamsora::postgres::test
