// The client dataset adapter through IDataSet, IDataRow and IField: the open check, the row and
// field caches, the type table, streams, packet loading, the safe form of stale field and row
// objects, and loading from another data set (a real SQLite query result).
#include "services/data_set_adapter.h"

#include <gtest/gtest.h>

#include "clientdata/packet_samples.h"
#include "data/data_field.h"
#include "sqlite/provider_fixture.h"
#include "sqlite/sqlite_data_types.h"
#include "support/test_support.h"
#include "tamsora/class_builder.h"
#include "tamsora/exceptions.h"

namespace tamsora::services::test {

// A host class with published properties, filled from adapter rows.
class TCustomer : public TObject {
  // The macro and the registration below give TCustomer the class descriptor and published
  // property names through which FillObject can reach its members by name.
  TAMSORA_CLASS(TCustomer, TObject)
  std::int32_t Id = 0;
  // Both starting values differ from every record of kThreeRows, whose Ids begin at 1, so a member
  // that FillObject skipped would show up in the test.
  std::string Name = "unset";
};
// The property names equal the packet's Id and Name fields. Notes and Data have no property here,
// and filling is expected to work without them.
TAMSORA_REGISTER_CLASS(TCustomer, "Tamsora_Test_Customer", [](auto& c) {
  c.Property("Id", &TCustomer::Id).Property("Name", &TCustomer::Name);
})

namespace {

using clientdata::test::EveryTypeUtf8;
using clientdata::test::TCodePageScope;
using tamsora::test::ThrowsWithMessage;

constexpr const char* kClosed = "Cannot perform this operation on a closed dataset";

// Only the first record carries Notes and Data; "AAE=" is base64 for the bytes 0 and 1. Keep the
// exact text, down to the two blanks after the declaration and the order of attributes, because a
// test below compares GetXMLData with the whole string.
const std::string kThreeRows =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Id\" fieldtype=\"i4\"/><FIELD attrname=\"Name\" fieldtype=\"string\" "
    "WIDTH=\"10\"/><FIELD attrname=\"Notes\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/><FIELD "
    "attrname=\"Data\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/></FIELDS><PARAMS/></METADATA>"
    "<ROWDATA><ROW Id=\"1\" Name=\"abc\" Notes=\"n1\" Data=\"AAE=\"/><ROW Id=\"2\" Name=\"two\"/>"
    "<ROW Id=\"3\" Name=\"three\"/></ROWDATA></DATAPACKET>";

// The new object goes straight into an interface pointer that owns it by reference. Rows and
// fields taken from the adapter do not keep it alive, so dropping this pointer destroys it.
InterfacePtr<IDataSet> NewAdapter() {
  return InterfacePtr<IDataSet>(common::NewObject<TDataSetAdapter>());
}

// After the load the cursor stands on the first record. Tests rely on this when they read "abc" or
// step to "two" without calling First.
InterfacePtr<IDataSet> Loaded(const std::string& xml) {
  InterfacePtr<IDataSet> adapter = NewAdapter();
  adapter->SetXMLData(xml);
  return adapter;
}

TEST(DataSetAdapter, NewAdapterRefusesRowsAndFieldsUntilAPacketIsLoaded) {
  InterfacePtr<IDataSet> adapter = NewAdapter();
  EXPECT_TRUE(adapter->IsEmpty());
  EXPECT_EQ(adapter->GetRecordCount(), 0);
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { adapter->GetRow(0); }, kClosed));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { adapter->GetCurrentRow(); }, kClosed));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { adapter->GetField(0); }, kClosed));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { adapter->FieldByName("Id"); }, kClosed));
  // The same adapter is used again, so the refusals above must not have left it in a closed state
  // or cached anything unusable.
  adapter->SetXMLData(kThreeRows);
  EXPECT_EQ(adapter->GetField(0)->GetFieldName(), "Id");
}

TEST(DataSetAdapter, RowsAreCachedPerIndexAndMoveTheCursor) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  EXPECT_EQ(adapter->GetRecordCount(), 3);
  // Row indexes are 0-based and record numbers 1-based, so GetRow(2) is record 3.
  InterfacePtr<IDataRow> row = adapter->GetRow(2);
  EXPECT_EQ(row->GetRecNo(), 3);
  EXPECT_EQ(adapter->GetRecNo(), 3);
  EXPECT_EQ(adapter->GetRow(2).Get(), row.Get()) << "the same row object";
  // With three records, 3 is the first index past the end. INT32_MAX is included because adding 1
  // to get its record number would overflow, so the range check has to come before that sum.
  for (const std::int32_t bad : {3, -1, INT32_MAX, INT32_MIN}) {
    EXPECT_TRUE(
        ThrowsWithMessage<XQException>([&] { adapter->GetRow(bad); }, "Row index out of range"));
  }
  // The cursor leaves the row's record, so the next read gives "three" only if the row moves the
  // cursor back to record 3 first.
  adapter->First();
  EXPECT_EQ(row->GetAsString("Name"), "three");
  EXPECT_EQ(adapter->GetRecNo(), 3) << "a row access moves the cursor to its record";
  EXPECT_EQ(row->GetFieldCount(), 4);
  // The cursor is still on record 3, so the current row must come from the same cache entry as
  // GetRow(2), not from a second object.
  EXPECT_EQ(adapter->GetCurrentRow().Get(), row.Get());
}

TEST(DataSetAdapter, FieldsAreSharedBetweenPositionAndNameInAnyCase) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  InterfacePtr<IField> byPosition = adapter->GetField(1);
  // Comparing the raw pointers checks identity: a lookup by name has to return the object already
  // made for position 1, not an equal copy.
  EXPECT_EQ(adapter->FieldByName("name").Get(), byPosition.Get());
  EXPECT_EQ(adapter->FieldByName("NAME").Get(), byPosition.Get());
  EXPECT_EQ(byPosition->GetFieldNo(), 2) << "numbers are 1-based";
  EXPECT_FALSE(byPosition->GetReservedFlag());
  // This steps from record 1 to record 2 while the field object stays the same. Callers that need
  // an old value must copy it before they move the cursor.
  adapter->Next();
  EXPECT_EQ(byPosition->GetAsString(), "two") << "a field shows the current record";
  // Positions 0 to 3 exist. A bad position raises the list's own EListError, while an unknown name
  // raises XQException, so a handler for one does not stand for the other.
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { adapter->GetField(4); }, "List index out of bounds (4)"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { adapter->FieldByName("nope"); },
                                             "Field 'nope' not found"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { adapter->GetAsString("nope"); },
                                             "Field 'nope' not found"));
}

TEST(DataSetAdapter, ReportsTheModulesFieldTypes) {
  // The scope is opened before the packet is loaded, so loading and reading both run under the
  // UTF-8 code page that the sample's text needs.
  TCodePageScope scope(runtime::kCodePageUtf8);
  InterfacePtr<IDataSet> adapter = Loaded(EveryTypeUtf8());
  struct Case {
    const char* Field;
    TFieldType Type;
  };
  // Several kinds of field fold into one reported type: BL and Ref both come out as ftBinary, and
  // BCD is reported as ftFloat.
  const Case cases[] = {{"ME", TFieldType::ftText},      {"B", TFieldType::ftBit},
                        {"BCD", TFieldType::ftFloat},    {"M", TFieldType::ftMoney},
                        {"W", TFieldType::ftWideText},   {"Lines", TFieldType::ftString},
                        {"BL", TFieldType::ftBinary},    {"Ref", TFieldType::ftBinary},
                        {"U2", TFieldType::ftSmallInt},  {"ID", TFieldType::ftInteger},
                        {"TS", TFieldType::ftTimestamp}, {"D", TFieldType::ftDataTime},
                        {"G", TFieldType::ftGuid},       {"FC", TFieldType::ftFixedChar}};
  for (const Case& c : cases)
    EXPECT_EQ(adapter->FieldByName(c.Field)->GetDataType(), c.Type) << c.Field;
  // These two pairs are checked on the mapping function itself and so need no field in the sample
  // packet.
  EXPECT_EQ(MapFieldType(clientdata::TFieldType::ftVarBytes), TFieldType::ftVarBinary);
  EXPECT_EQ(MapFieldType(clientdata::TFieldType::ftIDispatch), TFieldType::ftInteger);
}

TEST(DataSetAdapter, TextAndStringAgreeForEveryField) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  InterfacePtr<IDataSet> adapter = Loaded(EveryTypeUtf8());
  // Each record is visited, not just the first, so values that differ between records, including
  // any that are absent, go through the three ways of reading text.
  for (adapter->First(); !adapter->Eof(); adapter->Next()) {
    for (std::int32_t i = 0; i < adapter->GetFieldCount(); ++i) {
      InterfacePtr<IField> field = adapter->GetField(i);
      const std::string name = field->GetFieldName();
      EXPECT_EQ(field->GetText(), field->GetAsString()) << name;
      EXPECT_EQ(adapter->GetText(name), field->GetAsString()) << name;
      EXPECT_EQ(adapter->GetAsString(name), field->GetAsString()) << name;
    }
  }
}

TEST(DataSetAdapter, StreamsCarryBlobContentOrStringBytes) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  // The stream of "abc" has three bytes and is handed out positioned at its end, so a caller that
  // reads from the current position has to move it back to 0 first.
  std::unique_ptr<TStream> name = adapter->FieldByName("Name")->GetAsStream();
  EXPECT_EQ(name->Size(), 3);
  EXPECT_EQ(name->Position(), 3);
  EXPECT_EQ(adapter->GetAsStream("Data")->ReadAll(), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(adapter->GetAsStream("Notes")->ReadAll(), (std::vector<std::uint8_t>{'n', '1'}))
      << "a memo is a descendant: its string bytes";
  TMemoryStream in;
  in.Write("xyz", 3);
  // Write left the position at 3, behind the data; it is set back to 0 before the string field
  // reads the stream.
  in.SetPosition(0);
  adapter->FieldByName("Name")->SetAsStream(&in);
  EXPECT_EQ(adapter->GetAsString("Name"), "xyz");
  in.SetPosition(3);  // a blob reads the whole stream whatever the position
  adapter->SetAsStream("Data", &in);
  EXPECT_EQ(adapter->GetAsString("Data"), "xyz");
  EXPECT_THROW(adapter->SetAsStream("Data", nullptr), XQException);
}

TEST(DataSetAdapter, LoadingAPacketMakesNewFieldObjectsAndStaleOnesThrow) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  // The old field and row stay referenced while new ones are made. Their memory therefore cannot
  // be reused, and the pointer comparisons below really tell old objects from new.
  InterfacePtr<IField> before = adapter->GetField(0);
  InterfacePtr<IDataRow> row = adapter->GetRow(1);
  const Variant packet = adapter->GetData();
  adapter->SetData(packet);
  EXPECT_NE(adapter->GetField(0).Get(), before.Get());
  EXPECT_NE(adapter->GetRow(1).Get(), row.Get());
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { before->GetAsInteger(); }, "Field \"Id\" is used after a new data packet was loaded"));
  EXPECT_EQ(row->GetAsInteger("Id"), 2) << "a row only knows its record number";
  EXPECT_EQ(adapter->GetXMLData(), kThreeRows);
  // Neither a value of the wrong kind nor a broken XML text may replace the loaded packet; both
  // raise before the current fields become stale.
  EXPECT_THROW(adapter->SetData(Variant("not bytes")), XQException);
  InterfacePtr<IField> current = adapter->GetField(0);
  EXPECT_THROW(adapter->SetXMLData("<DATAPACKET"), XQException);
  // The value is 2 because the row reads above left the cursor on record 2, and the failed loads
  // did not move it.
  EXPECT_EQ(current->GetAsInteger(), 2) << "a failed load keeps the fields usable";
}

TEST(DataSetAdapter, FieldsAndRowsOutlivingTheAdapterThrowInsteadOfTouchingIt) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  InterfacePtr<IField> field = adapter->GetField(1);
  InterfacePtr<IDataRow> row = adapter->GetRow(0);
  // This drops the last reference to the adapter. Field and row must notice it without reading the
  // freed object, and their messages need a name and a number they hold themselves.
  adapter.Reset();
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { field->GetAsString(); }, "Field \"Name\" is used after its data set was destroyed"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { row->GetAsString("Name"); },
                                             "Row 1 is used after its data set was destroyed"));
  // The record number is stored in the row, so it can still be asked for when the data can't.
  EXPECT_EQ(row->GetRecNo(), 1);
}

TEST(DataSetAdapter, SettersWriteIntoTheCurrentRecord) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  adapter->SetRecNo(2);
  adapter->SetAsInteger("Id", 20);
  adapter->GetRow(2)->SetAsString("Name", "drei");
  // Writing through GetRow(2) moved the cursor to record 3, so it has to go back to record 2
  // before the Id written there is read.
  adapter->SetRecNo(2);
  EXPECT_EQ(adapter->GetFieldValue("Id"), Variant(std::int32_t{20}));
  // The text cannot be converted to an integer. The write fails as a whole and the field keeps the
  // 20 set earlier.
  EXPECT_THROW(adapter->SetAsString("Id", "x"), EVariantTypeCastError);
  EXPECT_EQ(adapter->GetAsInteger("Id"), 20);
  EXPECT_EQ(adapter->GetRow(2)->GetAsString("Name"), "drei");
  EXPECT_EQ(adapter->GetFieldIndex("name"), 1);
}

TEST(DataSetAdapter, RowsFillHostObjectsFromTheirOwnRecord) {
  InterfacePtr<IDataSet> adapter = Loaded(kThreeRows);
  InterfacePtr<IDataRow> second = adapter->GetRow(1);
  // GetRow(1) had already put the cursor on record 2. Moving it away makes sure the object is
  // filled from the row's own record and not from whichever is current.
  adapter->First();
  TCustomer customer;
  second->FillObject(&customer);
  EXPECT_EQ(customer.Id, 2);
  EXPECT_EQ(customer.Name, "two");
  EXPECT_EQ(adapter->GetRecNo(), 2) << "filling moves the cursor to the row";
}

class DataSetAdapterFromQuery : public sqlite::test::ProviderTest {};

TEST_F(DataSetAdapterFromQuery, AQueryResultBecomesAPacketWithItsTypesAndValues) {
  Provider->SetActive(true);
  struct Entry {
    const char* Name;
    sqlite::TSQLiteDataType Storage;
    TFieldType Field;
  };
  // The type names are registered with the provider before the table is queried, so that the
  // result's columns can get the field types checked below.
  for (const Entry& entry :
       {Entry{"INTEGER", sqlite::TSQLiteDataType::stInteger, TFieldType::ftInteger},
        Entry{"REAL", sqlite::TSQLiteDataType::stFloat, TFieldType::ftFloat},
        Entry{"TEXT", sqlite::TSQLiteDataType::stText, TFieldType::ftString},
        Entry{"BLOB", sqlite::TSQLiteDataType::stBlob, TFieldType::ftBinary}}) {
    sqlite::TSQLiteDataTypeItem* item = P().GetDataTypes()->AddItem();
    item->TypeName = entry.Name;
    item->SQLiteDataType = entry.Storage;
    item->FieldType = entry.Field;
  }
  Provider->ExecSQL("create table t (id integer, name text, price real, data blob)");
  // The values aim at the packet's encoding: a quote that XML must escape, a blob with a zero
  // byte, and an empty blob that must stay an empty attribute instead of disappearing.
  Provider->ExecSQL("insert into t values (1, 'one', 1.5, x'00ff'), (2, 'tw\"o', -2.25, x'')");
  // Selecting id twice forces a name clash, since a packet's fields are looked up by name.
  InterfacePtr<IDataSet> result =
      Provider->OpenSQL("select id, name, price, data, id from t order by id");
  // The cursor is set away from the first record, as loading has to walk the source from its start
  // and then restore this position.
  result->SetRecNo(2);
  // The raw pointer reaches class members that IDataSet lacks. It owns nothing and is valid only
  // while the adapter pointer below holds the object.
  auto* object = common::NewObject<TDataSetAdapter>();
  InterfacePtr<IDataSet> adapter(static_cast<IDataSet*>(object));
  // Through the published method, as a host calls it.
  const TMethodInfo* method = object->ClassInfo().FindMethod("LoadFromDataSet");
  ASSERT_NE(method, nullptr);
  // The argument travels as a plain IInterface inside a Variant, so the method has to obtain
  // IDataSet from it.
  const Variant args[] = {
      Variant(InterfacePtr<IInterface>(static_cast<IInterface*>(result.Get())))};
  method->Invoke(object, object->ClassInfo(), args);
  EXPECT_EQ(result->GetRecNo(), 2) << "the source's cursor returns";
  ASSERT_EQ(adapter->GetRecordCount(), 2);
  EXPECT_EQ(adapter->GetField(4)->GetFieldName(), "id_1") << "a repeated name gets a number";
  EXPECT_EQ(adapter->FieldByName("id")->GetDataType(), TFieldType::ftInteger);
  EXPECT_EQ(adapter->FieldByName("price")->GetDataType(), TFieldType::ftFloat);
  EXPECT_EQ(adapter->FieldByName("data")->GetDataType(), TFieldType::ftBinary);
  adapter->Last();
  EXPECT_EQ(adapter->GetAsString("name"), "tw\"o");
  EXPECT_EQ(adapter->GetAsFloat("price"), -2.25);
  const std::string xml = adapter->GetXMLData();
  // The blob x'00ff' appears as "AP8=", its base64 form, and the second id column as id_1.
  EXPECT_NE(xml.find("<ROW id=\"1\" name=\"one\" price=\"1.5\" data=\"AP8=\" id_1=\"1\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("name=\"tw&quot;o\" price=\"-2.25\" data=\"\""), std::string::npos) << xml;
  InterfacePtr<IDataSet> reloaded = NewAdapter();
  reloaded->SetData(adapter->GetData());
  EXPECT_EQ(reloaded->GetXMLData(), xml);
  // An empty interface pointer is refused with an exception instead of being treated as a source
  // without records.
  EXPECT_THROW(object->LoadFromDataSet(InterfacePtr<IDataSet>()), XQException);
}

// The result sets' field class and the adapter's share the name TDataField; neither descriptor
// may take the other for itself or an ancestor.
TEST(DataSetAdapter, ItsFieldClassAndTheResultSetsOfTheSameNameStayApart) {
  const TClassInfo& adapterField = TDataField::StaticClassInfo();
  const TClassInfo& resultField = data::TDataField::StaticClassInfo();
  // The names must be equal for the rest to mean anything: only then do the checks show that
  // ancestry is decided by the descriptor and not by its name.
  ASSERT_EQ(adapterField.Name(), resultField.Name());
  EXPECT_FALSE(adapterField.InheritsFrom(resultField));
  EXPECT_FALSE(resultField.InheritsFrom(adapterField));
  EXPECT_TRUE(adapterField.InheritsFrom(adapterField));
  EXPECT_TRUE(resultField.InheritsFrom(common::TXQInterfacedObject::StaticClassInfo()));
  EXPECT_TRUE(adapterField.InheritsFrom(TObject::StaticClassInfo()));
}

}  // namespace
}  // namespace tamsora::services::test
