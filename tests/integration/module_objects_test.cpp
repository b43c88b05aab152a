// The module's objects used by a real host process: configured from JSON through their
// published properties, called through their interfaces, failing with the contract's
// exception types. Each scenario runs in a child process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_provider.h"
#include "tamsora/data_set.h"
#include "tamsora/exceptions.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::test {
namespace {

using hostkit::THost;

// The body runs in a child process that RunScenario starts by name, so the two macro arguments,
// joined by a dot, must match the string in the test below.
TAMSORA_SCENARIO(ModuleObjectScenario, ProviderConfiguredFromJson) {
  TempDir temp;
  hostkit::THostOptions options;
  options.AppPath = temp.Path().string() + "/";
  THost host(options);
  host.LoadModule(kModuleLibrary);
  InterfacePtr<hostkit::TRecordingDBLog> log(hostkit::TRecordingDBLog::Create());
  // The recorder must be registered before the configuration is loaded, because the JSON refers to
  // it by the ID "log". The local pointer stays on the same object, so the test can read the calls
  // the provider makes.
  host.Registry().SetObject("log", InterfacePtr<IInterface>(static_cast<IDBLog*>(log.Get())));
  // The DataTypes entry ties the declared column type MONEY to float storage and the field type
  // ftMoney, which the checks on column m rely on.
  host.LoadConfiguration(std::string(R"({ "objects": { "provider": {
      "class": "TSQLiteDataProvider",
      "LibName": ")") + kSqlCipherLibrary +
                         R"(",
      "DataBaseFile": "store.db",
      "Log": { "ref": "log" },
      "DataTypes": [ { "TypeName": "MONEY", "SQLiteDataType": "stFloat",
                       "FieldType": "ftMoney" } ] } } })");

  auto provider = host.GetObject<IDataProvider>("provider");
  EXPECT_EQ(host.GetObject<IDataProvider>("provider"), provider) << "one shared object per ID";
  provider->SetActive(true);
  ASSERT_EQ(provider->ExecSQL("create table t (m MONEY)"), 0);
  // The result is 0 even though one row is added, so it can't be read as a row count.
  ASSERT_EQ(provider->ExecSQL("insert into t values (1.5)"), 0);
  auto data = provider->OpenSQL("select m from t");
  ASSERT_EQ(data->GetRecordCount(), 1);
  EXPECT_EQ(data->FieldByName("m")->GetDataType(), TFieldType::ftMoney);
  // Currency counts in ten-thousandths, so the stored 1.5 is 1.5 * 10000 = 15000.
  EXPECT_EQ(data->FieldByName("m")->GetAsCurrency(), Currency::FromScaled(15000));
  // The relative file name was resolved against the host's application directory.
  EXPECT_TRUE(std::filesystem::exists(temp.Path() / "store.db"));
  EXPECT_FALSE(log->Calls().empty());
  EXPECT_EQ(log->Calls().front().Method, "LogOpen");

  // A failure inside the module reaches the host as the contract's type, caught by type.
  try {
    provider->OpenSQL("select * from nowhere");
    ADD_FAILURE() << "no exception";
  } catch (const ESqliteException& error) {
    // The code is 0 for a missing table, so only the message text tells which name failed.
    EXPECT_EQ(error.ErrorCode(), 0);
    EXPECT_NE(std::string(error.what()).find("nowhere"), std::string::npos) << error.what();
  }
  // These references go before the unload, since releasing a module's object runs code inside that
  // module.
  data.Reset();
  provider.Reset();
  log.Reset();
  host.UnloadModule();
}

TEST(ModuleObjects, HostConfiguresProviderAndCatchesModuleExceptionsByType) {
  EXPECT_TRUE(RunScenario("ModuleObjectScenario.ProviderConfiguredFromJson"));
}

TAMSORA_SCENARIO(ModuleObjectScenario, ClientDataSetCreatedForItsInterfaceName) {
  THost host;
  host.LoadModule(kModuleLibrary);
  {
    auto dataSet = host.CreateObjectForInterface<IDataSet>("IDataSet");
    EXPECT_EQ(dataSet->GetClassName(), "TDataSetAdapter");
    EXPECT_THROW(dataSet->GetField(0), XQException) << "closed until a packet is loaded";
    // The text is compared whole after loading, so its spacing, including the two blanks after the
    // XML declaration, is part of the test.
    const std::string packet =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"n\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW n=\"7\"/></ROWDATA></DATAPACKET>";
    dataSet->SetXMLData(packet);
    EXPECT_EQ(dataSet->GetAsInteger("n"), 7);
    EXPECT_EQ(dataSet->GetXMLData(), packet);
    // The element is never closed, so this is not well-formed XML and loading has to throw.
    EXPECT_THROW(dataSet->SetXMLData("<DATAPACKET>"), XQException);
  }
  // The block has ended by now, so dataSet has already let go of its object.
  host.UnloadModule();
}

TEST(ModuleObjects, HostCreatesAClientDataSetForTheInterfaceName) {
  EXPECT_TRUE(RunScenario("ModuleObjectScenario.ClientDataSetCreatedForItsInterfaceName"));
}

}  // namespace
}  // namespace tamsora::test
