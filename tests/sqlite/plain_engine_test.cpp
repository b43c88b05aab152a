// RequireEncryption: a provider that does not insist on an encryption-enabled build opens files
// through the system's plain SQLite, which knows what the encryption-enabled build of this
// platform does not (generated columns, window functions, RETURNING); a key is refused with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sqlite/provider_fixture.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::kPlainSqliteLibrary;
using tamsora::test::kSqlCipherLibrary;
using tamsora::test::ThrowsWithMessage;

class PlainEngineTest : public ProviderTest {
 protected:
  void UsePlainEngine() {
    P().SetLibName(kPlainSqliteLibrary);
    P().SetRequireEncryption(false);
  }
  // Runs script through the system's sqlite3 shell on the fixture's database file.
  void RunSqliteShell(const std::string& script) {
    const auto run = tamsora::test::RunProgram(TAMSORA_SQLITE_SHELL,
                                               {"-bail", Temp.File("test.db")}, {}, script);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }
};

TEST_F(PlainEngineTest, OpensAFileWithAGeneratedColumnAndRunsWindowFunctionsAndReturning) {
  RunSqliteShell(
      "create table line (price real, quantity integer,"
      " total real generated always as (price * quantity) stored);\n"
      "insert into line (price, quantity) values (1.5, 2), (4.0, 3);\n");
  UsePlainEngine();
  Provider->SetActive(true);

  InterfacePtr<IDataSet> totals =
      Provider->OpenSQL("select total, sum(total) over (order by total) as running from line");
  ASSERT_EQ(totals->GetRecordCount(), 2);
  EXPECT_EQ(totals->GetAsFloat("total"), 3.0);
  EXPECT_EQ(totals->GetAsFloat("running"), 3.0);
  totals->Next();
  EXPECT_EQ(totals->GetAsFloat("total"), 12.0);
  EXPECT_EQ(totals->GetAsFloat("running"), 15.0);

  InterfacePtr<IDataSet> inserted =
      Provider->OpenSQL("insert into line (price, quantity) values (2.5, 4) returning total");
  ASSERT_EQ(inserted->GetRecordCount(), 1);
  EXPECT_EQ(inserted->GetAsFloat("total"), 10.0);
  EXPECT_EQ(Provider->OpenSQL("select count(*) from line")->GetField(0)->GetAsInteger(), 3);
}

// The encryption-enabled build of this platform is older than generated columns: the same file
// is a malformed schema to it, which is why a plain engine is worth having.
TEST_F(PlainEngineTest, TheEncryptionEnabledBuildCannotReadAGeneratedColumn) {
  RunSqliteShell("create table line (a integer, b integer generated always as (a * 2));\n");
  Provider->SetActive(true);
  EXPECT_THROW(Provider->OpenSQL("select * from line"), ESqliteException);
}

TEST_F(PlainEngineTest, APasswordIsRefusedAtOpenWithoutTouchingTheFile) {
  UsePlainEngine();
  P().SetPassword("s3cret");
  const std::string expected =
      std::string("A Password is set, but the SQLite library ") + kPlainSqliteLibrary +
      " cannot encrypt (it does not export sqlite3_key and sqlite3_rekey): set LibName to an "
      "encryption-enabled build (such as SQLCipher), or open without a key";
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->SetActive(true); }, expected));
  EXPECT_FALSE(Provider->GetActive());
  EXPECT_FALSE(std::filesystem::exists(Temp.File("test.db")));
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Error 0 " + expected + " | "}));
}

// Each row: the library, RequireEncryption, and whether the open succeeds. A plain library that
// was bound while keys were optional is given up when they become required.
TEST_F(PlainEngineTest, RequireEncryptionDecidesWhetherAPlainLibraryLoads) {
  struct Case {
    const char* Library;
    bool RequireEncryption;
    bool Opens;
  };
  const Case cases[] = {
      {kPlainSqliteLibrary, true, false}, {kPlainSqliteLibrary, false, true},
      {kPlainSqliteLibrary, true, false}, {kSqlCipherLibrary, true, true},
      {kSqlCipherLibrary, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Library) + (c.RequireEncryption ? " required" : " optional"));
    Provider->SetActive(false);
    P().SetLibName(c.Library);
    P().SetRequireEncryption(c.RequireEncryption);
    if (c.Opens) {
      Provider->SetActive(true);
      EXPECT_EQ(Provider->ExecSQL("create table if not exists t (x)"), 0);
    } else {
      EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
          [&] { Provider->SetActive(true); },
          std::string("Load sqlite library failed.") + c.Library + "\r" + c.Library +
              " does not export sqlite3_key: an encryption-enabled SQLite build (such as "
              "SQLCipher) is needed"));
    }
    EXPECT_EQ(Provider->GetActive(), c.Opens);
  }
}

}  // namespace
}  // namespace tamsora::sqlite::test
