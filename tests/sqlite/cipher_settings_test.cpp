// The cipher settings: a file written with non-default settings, by the provider or by the
// encryption-enabled engine's own shell, opens on the other side with the same settings and
// with no others; values out of range and settings an engine does not know are refused.
#include "sqlite/cipher_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sqlite/provider_fixture.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::ThrowsWithMessage;
using tamsora::test::ThrowsWithPrefix;

constexpr const char* kKey = "correct horse";
// The pragmas of the settings the provider is given in these tests.
constexpr const char* kSettingPragmas =
    "PRAGMA cipher_page_size = 4096;\nPRAGMA kdf_iter = 12000;\nPRAGMA cipher_use_hmac = OFF;\n";

class CipherSettingsTest : public ProviderTest {
 protected:
  void Configure() {
    P().SetPassword(kKey);
    P().SetCipherPageSize(4096);
    P().SetCipherKDFIterations(12000);
    P().SetCipherUseHMAC(TCipherHMAC::hmOff);
  }
  // Runs script after the key through the encryption-enabled engine's shell on file in the
  // temporary directory (the key goes through standard input, never the command line).
  tamsora::test::TProgramRun CipherShell(const std::string& script,
                                         const std::string& file = "test.db") {
    return tamsora::test::RunProgram(TAMSORA_SQLCIPHER_SHELL, {"-bail", Temp.File(file)}, {},
                                     std::string("PRAGMA key = '") + kKey + "';\n" + script);
  }
};

TEST_F(CipherSettingsTest, AFileTheProviderWritesOpensInTheShellOnlyWithTheSameSettings) {
  Configure();
  Provider->SetActive(true);
  Provider->ExecSQL("create table note (body text)");
  Provider->ExecSQL("insert into note values ('kept')");
  Provider->SetActive(false);

  const auto same = CipherShell(std::string(kSettingPragmas) + "select body from note;\n");
  EXPECT_EQ(same.ExitCode, 0) << same.Err;
  EXPECT_EQ(same.Out, "kept\n");
  const auto defaults = CipherShell("select body from note;\n");
  EXPECT_NE(defaults.ExitCode, 0);
  EXPECT_NE(defaults.Err.find("file is encrypted or is not a database"), std::string::npos)
      << defaults.Err;
}

TEST_F(CipherSettingsTest, AFileTheShellWritesOpensInTheProviderOnlyWithTheSameSettings) {
  const auto written = CipherShell(std::string(kSettingPragmas) +
                                   "create table note (body text);\n"
                                   "insert into note values ('from the shell');\n");
  ASSERT_EQ(written.ExitCode, 0) << written.Err;

  P().SetPassword(kKey);
  Provider->SetActive(true);
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] { Provider->OpenSQL("select body from note"); }, "Error executing SQL.\rError [26]"));
  Provider->SetActive(false);

  Configure();
  Provider->SetActive(true);
  EXPECT_EQ(Provider->OpenSQL("select body from note")->GetAsString("body"), "from the shell");
}

// A keyed backup is encrypted with the provider's settings: the shell reads the copy with them
// and not without them.
TEST_F(CipherSettingsTest, AKeyedBackupCarriesTheSettings) {
  Configure();
  Provider->SetActive(true);
  Provider->ExecSQL("create table note (body text)");
  Provider->ExecSQL("insert into note values ('copied')");
  P().Backup(Temp.File("copy.db"));
  Provider->SetActive(false);

  const auto same =
      CipherShell(std::string(kSettingPragmas) + "select body from note;\n", "copy.db");
  EXPECT_EQ(same.ExitCode, 0) << same.Err;
  EXPECT_EQ(same.Out, "copied\n");
  const auto defaults = CipherShell("select body from note;\n", "copy.db");
  EXPECT_NE(defaults.ExitCode, 0);
}

// The plain engine cannot key a copy: the backup refuses a key before the engine is asked.
TEST_F(CipherSettingsTest, ABackupWithAKeyIsRefusedOnAPlainEngine) {
  P().SetLibName(tamsora::test::kPlainSqliteLibrary);
  P().SetRequireEncryption(false);
  Provider->SetActive(true);
  Provider->ExecSQL("create table note (body text)");
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { P().Backup(Temp.File("copy.db"), kKey); },
      "Backup to \"" + Temp.File("copy.db") +
          "\" failed: a copy of another kind than the database (encrypted from a plain file, or "
          "plain from an encrypted one) is not made"));
  EXPECT_FALSE(std::filesystem::exists(Temp.File("copy.db")));
  P().Backup(Temp.File("copy.db"));  // a plain copy needs no key
  EXPECT_TRUE(std::filesystem::exists(Temp.File("copy.db")));
}

TEST_F(CipherSettingsTest, ValuesOutOfRangeAreRefusedAndTheSettingKeepsItsValue) {
  struct Case {
    std::int32_t PageSize;
    std::int32_t KDFIterations;
    const char* Message;  // "" when both are taken
  };
  const Case cases[] = {
      {0, 0, ""},
      {512, 1, ""},
      {65536, 256000, ""},
      {1000, 0,
       "CipherPageSize must be 0 (the engine's default) or a power of two from 512 to "
       "65536, not 1000"},
      {256, 0,
       "CipherPageSize must be 0 (the engine's default) or a power of two from 512 to "
       "65536, not 256"},
      {131072, 0,
       "CipherPageSize must be 0 (the engine's default) or a power of two from 512 to "
       "65536, not 131072"},
      {-4096, 0,
       "CipherPageSize must be 0 (the engine's default) or a power of two from 512 to "
       "65536, not -4096"},
      {0, -1,
       "CipherKDFIterations must be 0 (the engine's default) or a number of rounds of 1 or "
       "more, not -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.PageSize) + " " + std::to_string(c.KDFIterations));
    P().SetCipherPageSize(2048);
    P().SetCipherKDFIterations(7);
    const auto set = [&] {
      P().SetCipherPageSize(c.PageSize);
      P().SetCipherKDFIterations(c.KDFIterations);
    };
    if (*c.Message == '\0') {
      set();
      EXPECT_EQ(P().GetCipherPageSize(), c.PageSize);
      EXPECT_EQ(P().GetCipherKDFIterations(), c.KDFIterations);
    } else {
      EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(set, c.Message));
      if (c.PageSize != 0) {
        EXPECT_EQ(P().GetCipherPageSize(), 2048);  // the refused value was not stored
      } else {
        EXPECT_EQ(P().GetCipherKDFIterations(), 7);
      }
    }
  }
}

TEST_F(CipherSettingsTest, ASettingWithoutAPasswordIsRefusedAtOpen) {
  P().SetCipherUseHMAC(TCipherHMAC::hmOn);
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->SetActive(true); },
      "CipherUseHMAC is set, but no Password is: the cipher settings apply to an encrypted "
      "database only"));
  EXPECT_FALSE(Provider->GetActive());
}

// An engine without the settings (here the plain build, which ignores pragmas it does not know)
// is found out by reading the setting back.
TEST_F(CipherSettingsTest, AnEngineThatDoesNotReportTheSettingRefusesIt) {
  TSQLiteLibrary library;
  ASSERT_TRUE(library.Load(tamsora::test::kPlainSqliteLibrary, TKeyFunctions::Optional));
  const TSQLiteApi& api = library.Api();
  sqlite3* raw = nullptr;
  ASSERT_EQ(api.open_v2(Temp.File("plain.db").c_str(), &raw,
                        kSQLiteOpenReadWrite | kSQLiteOpenCreate, nullptr),
            kSQLiteOk);
  const auto close = [&api](sqlite3* db) { api.close(db); };
  const std::unique_ptr<sqlite3, decltype(close)> db(raw, close);
  TCipherSettings settings;
  settings.KDFIterations = 4000;
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { ApplyCipherSettings(api, db.get(), settings); },
      "The SQLite library does not take the cipher setting CipherKDFIterations = 4000 (PRAGMA "
      "kdf_iter; it reports no value): leave the setting out, or use an engine that knows it"));
  EXPECT_NO_THROW(ApplyCipherSettings(api, db.get(), TCipherSettings{}));
}

}  // namespace
}  // namespace tamsora::sqlite::test
