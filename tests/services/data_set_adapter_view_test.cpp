// The adapter's IDataSet view of a client dataset that has an index, a filter or a range: the
// same records in the same order as the dataset's own navigation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/data_set_adapter.h"
#include "tamsora/class_builder.h"

namespace tamsora::services {
namespace {

// Ids, names and ages each sort differently, so a wrong index shows at once: by Name the Ids run
// 2, 4, 3, 1, 5, and by falling Age 3, 1, 4, 5, 2.
const std::string kPeople =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Id\" fieldtype=\"i4\"/><FIELD attrname=\"Name\" fieldtype=\"string\" "
    "WIDTH=\"10\"/><FIELD attrname=\"Age\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
    "<ROWDATA><ROW Id=\"1\" Name=\"dora\" Age=\"40\"/><ROW Id=\"2\" Name=\"al\" Age=\"17\"/>"
    "<ROW Id=\"3\" Name=\"cy\" Age=\"65\"/><ROW Id=\"4\" Name=\"bo\" Age=\"30\"/>"
    "<ROW Id=\"5\" Name=\"eve\" Age=\"22\"/></ROWDATA></DATAPACKET>";

using TIds = std::vector<std::int32_t>;

// This walk bypasses the adapter and serves as the reference for the two below. Each of them moves
// the one shared cursor.
TIds DataSetWalk(clientdata::TClientDataSet& d) {
  TIds ids;
  for (d.First(); !d.Eof(); d.Next()) ids.push_back(d.FieldByName("Id").GetAsInteger());
  return ids;
}

TIds AdapterWalk(IDataSet& adapter) {
  TIds ids;
  for (adapter.First(); !adapter.Eof(); adapter.Next()) ids.push_back(adapter.GetAsInteger("Id"));
  return ids;
}

// Rows are fetched by index, so index i must mean the i-th visible record, not the i-th stored
// one.
TIds AdapterRows(IDataSet& adapter) {
  TIds ids;
  for (std::int32_t i = 0; i < adapter.GetRecordCount(); ++i) {
    ids.push_back(adapter.GetRow(i)->GetAsInteger("Id"));
  }
  return ids;
}

TEST(DataSetAdapterView, ShowsTheRecordsAndOrderOfTheDataSetsIndexFilterAndRange) {
  auto* object = common::NewObject<TDataSetAdapter>();
  InterfacePtr<IDataSet> adapter(object);
  adapter->SetXMLData(kPeople);
  // This is the adapter's own dataset, so changes made here must show in the adapter without a
  // reload.
  clientdata::TClientDataSet& d = object->ClientDataSet();
  const struct {
    const char* Index;
    const char* Filter;
    std::vector<Variant> RangeStart;
    TIds Expected;
  } cases[] = {
      {"", "", {}, {1, 2, 3, 4, 5}},
      {"Name", "", {}, {2, 4, 3, 1, 5}},
      {"Age DESC", "", {}, {3, 1, 4, 5, 2}},
      {"Name", "Age >= 22", {}, {4, 3, 1, 5}},
      {"Age", "Name <> 'cy'", {Variant(25)}, {4, 1}},
      {"", "Id > 9", {}, {}},
  };
  for (const auto& c : cases) {
    d.SetIndexFieldNames(c.Index);
    d.SetFilter(c.Filter);
    d.SetFiltered(true);
    // The range follows the index because it bounds the index's field. From 25 upwards Age leaves
    // 30, 40 and 65; the filter drops "cy" at 65, giving Ids 4 and 1.
    if (!c.RangeStart.empty()) d.SetRange(c.RangeStart, {});
    EXPECT_EQ(DataSetWalk(d), c.Expected) << c.Index << " / " << c.Filter;
    EXPECT_EQ(AdapterWalk(*adapter), c.Expected) << c.Index << " / " << c.Filter;
    EXPECT_EQ(AdapterRows(*adapter), c.Expected) << c.Index << " / " << c.Filter;
    EXPECT_EQ(adapter->GetRecordCount(), static_cast<std::int32_t>(c.Expected.size()));
    EXPECT_EQ(adapter->IsEmpty(), c.Expected.empty());
  }
  // A value written through the adapter lands in the record it shows, which then moves.
  d.SetFilter("");
  d.SetIndexFieldNames("Name");
  // In Name order, record 1 is "al" with Id 2. Renamed to "zed" it sorts last, hence 4, 3, 1, 5,
  // 2.
  adapter->SetRecNo(1);
  adapter->SetAsString("Name", "zed");
  EXPECT_EQ(AdapterWalk(*adapter), (TIds{4, 3, 1, 5, 2}));
}

}  // namespace
}  // namespace tamsora::services
