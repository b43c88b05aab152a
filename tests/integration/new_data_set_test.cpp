// GetNewDataSet through the real module: an empty in-memory data set, and one loaded from an XML
// data packet whose fields and records it then shows. Each scenario runs in a child process.
#include <gtest/gtest.h>

#include <string>

#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_control.h"
#include "tamsora/hostkit/host.h"

namespace tamsora::test {
namespace {

constexpr const char* kPacket =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW ID=\"1\" NAME=\"one\"/><ROW ID=\"2\" NAME=\"O&apos;Brien\"/>"
    "</ROWDATA></DATAPACKET>";

TAMSORA_SCENARIO(NewDataSetScenario, FromPacketAndEmpty) {
  hostkit::THost host;
  host.LoadModule(kModuleLibrary);
  {
    auto control = host.CreateObject<IDataControl>("TDataControl");

    auto empty = control->GetNewDataSet();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->GetRecordCount(), 0);

    auto loaded = control->GetNewDataSet(kPacket);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetFieldCount(), 2);
    EXPECT_EQ(loaded->GetField(0)->GetFieldName(), "ID");
    EXPECT_EQ(loaded->GetField(1)->GetFieldName(), "NAME");
    ASSERT_EQ(loaded->GetRecordCount(), 2);
    loaded->First();
    EXPECT_EQ(loaded->GetAsInteger("ID"), 1);
    EXPECT_EQ(loaded->GetAsString("NAME"), "one");
    loaded->Next();
    EXPECT_EQ(loaded->GetAsInteger("ID"), 2);
    EXPECT_EQ(loaded->GetAsString("NAME"), "O'Brien");

    // Each call makes a data set of its own.
    EXPECT_NE(control->GetNewDataSet(kPacket), loaded);
    // The class registered for the interface name "IDataSet" is the same in-memory data set.
    auto forInterface = host.CreateObjectForInterface<IDataSet>("IDataSet");
    EXPECT_EQ(forInterface->GetClassName(), loaded->GetClassName());
  }
  host.UnloadModule();
}

TEST(NewDataSet, GetNewDataSetGivesAnEmptyDataSetOrThePacketsFieldsAndRecords) {
  EXPECT_TRUE(RunScenario("NewDataSetScenario.FromPacketAndEmpty"));
}

}  // namespace
}  // namespace tamsora::test
