// The client dataset itself: definition, navigation, editing, value conversions, field lookup,
// the blob classes and their streams, and the storage behind them.
#include "clientdata/client_data_set.h"

#include <gtest/gtest.h>

#include "clientdata/blob_field.h"
#include "packet_samples.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata::test {
namespace {

using F = TFieldType;
using tamsora::test::ThrowsWithMessage;
using tamsora::test::ThrowsWithPrefix;

// Each test gets its own D, open and standing on the first record. Tests may edit it freely, but
// Ids() moves the cursor.
class ClientDataSetTest : public ::testing::Test {
 protected:
  // Three records: (1, "one", 1.5), (2, "two", NULL), (3, NULL, 3.5).
  void SetUp() override {
    // The last argument makes Id required, so Post refuses a record whose Id is NULL.
    D.AddFieldDef("Id", F::ftInteger, 0, true);
    D.AddFieldDef("Name", F::ftString, 20);
    D.AddFieldDef("Amount", F::ftFloat);
    D.CreateDataSet();
    AddRow(1, "one", 1.5);
    AddRow(2, "two", std::nullopt);
    AddRow(3, std::nullopt, 3.5);
    // Posting leaves the cursor on the record just added, the third, so it has to be moved back.
    D.First();
  }
  // Appends and posts one record. A nullopt argument leaves its field untouched, which is how the
  // NULLs of the second and third records come about.
  void AddRow(std::int32_t id, std::optional<std::string> name, std::optional<double> amount) {
    D.Append();
    D.FieldByName("Id").SetAsInteger(id);
    if (name) D.FieldByName("Name").SetAsString(*name);
    if (amount) D.FieldByName("Amount").SetAsFloat(*amount);
    D.Post();
  }
  // Collects the Ids in record order. The cursor ends up at the end of the data, so a test that
  // cares about its position must set it again afterwards.
  std::vector<std::int32_t> Ids() {
    std::vector<std::int32_t> ids;
    for (D.First(); !D.Eof(); D.Next()) ids.push_back(D.FieldByName("Id").GetAsInteger());
    return ids;
  }
  TClientDataSet D;
};

// A closed dataset still answers questions about its state, with Bof and Eof both true so that a
// loop until Eof runs zero times. Moving or writing a packet raises an error instead.
TEST(ClientDataSet, StartsClosedAndRefusesToMoveUntilCreated) {
  TClientDataSet d;
  EXPECT_FALSE(d.Active());
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_TRUE(d.Bof());
  EXPECT_TRUE(d.Eof());
  EXPECT_EQ(d.RecordCount(), 0);
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { d.First(); },
                                             "Cannot perform this operation on a closed dataset"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { (void)d.GetXMLData(); },
                                             "Cannot perform this operation on a closed dataset"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { d.CreateDataSet(); },
                                             "Cannot create a dataset without field definitions"));
}

TEST(ClientDataSet, CreateRefusesDuplicateAndReservedNames) {
  // "ID" clashes with "Id" because names ignore case, "RowState" is the attribute that holds a
  // row's status in the XML form, and an empty name is refused as well.
  for (const char* second : {"ID", "RowState", ""}) {
    TClientDataSet d;
    d.AddFieldDef("Id", F::ftInteger);
    d.AddFieldDef(second, F::ftInteger);
    // The names are checked here and not in AddFieldDef, which takes them without complaint.
    EXPECT_THROW(d.CreateDataSet(), XQException) << second;
    EXPECT_FALSE(d.Active());
  }
}

TEST_F(ClientDataSetTest, NavigationStopsAtBothEndsAndSetsTheFlags) {
  EXPECT_EQ(D.RecNo(), 1);
  EXPECT_TRUE(D.Bof());
  EXPECT_FALSE(D.Eof());
  D.Prior();
  EXPECT_EQ(D.RecNo(), 1);
  EXPECT_TRUE(D.Bof());
  // Last sets Eof at once, while reaching record 3 through Next does not. Otherwise the loop in
  // Ids() would stop before it read the last record.
  D.Last();
  EXPECT_EQ(D.RecNo(), 3);
  EXPECT_TRUE(D.Eof());
  D.Next();
  EXPECT_EQ(D.RecNo(), 3) << "Next past the end stays on the last record";
  EXPECT_TRUE(D.Eof());
  // Going to a record by number clears both flags; Eof was still set from the moves above.
  D.SetRecNo(2);
  EXPECT_FALSE(D.Bof());
  EXPECT_FALSE(D.Eof());
  // Valid numbers run from 1 to 3. Others are ignored without an error and leave the cursor on
  // record 2.
  for (const std::int32_t outside : {0, -1, 4}) {
    D.SetRecNo(outside);
    EXPECT_EQ(D.RecNo(), 2) << "an outside record number leaves the cursor";
  }
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(ClientDataSetTest, EditPostCancelAndDelete) {
  D.SetRecNo(2);
  D.Edit();
  D.FieldByName("Name").SetAsString("TWO");
  EXPECT_EQ(D.FieldByName("Name").GetAsString(), "TWO") << "reads see the edit buffer";
  // Cancel drops the edit buffer, so the read below sees the stored value again.
  D.Cancel();
  EXPECT_EQ(D.FieldByName("Name").GetAsString(), "two");
  D.Edit();
  D.FieldByName("Name").SetAsString("TWO");
  D.Next();  // moving posts
  // Next posted the edit and went on to record 3, so the test returns to the record it changed.
  D.SetRecNo(2);
  EXPECT_EQ(D.FieldByName("Name").GetAsString(), "TWO");
  D.Delete();
  // The record after the deleted one moves up into its place: the number stays 2, but the Id there
  // is now 3.
  EXPECT_EQ(D.RecNo(), 2);
  EXPECT_EQ(D.FieldByName("Id").GetAsInteger(), 3);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 3}));
  D.Last();
  // Deleting the last record puts the cursor on the one before it, so the second Delete removes Id
  // 1 and leaves the dataset empty.
  D.Delete();
  D.Delete();
  EXPECT_TRUE(D.IsEmpty());
  // Record numbers start at 1, so 0 means that there is no current record.
  EXPECT_EQ(D.RecNo(), 0);
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { D.Delete(); },
                                             "Cannot perform this operation on an empty dataset"));
}

TEST_F(ClientDataSetTest, PostRefusesARequiredFieldLeftNullAndKeepsTheEdit) {
  D.Append();
  D.FieldByName("Name").SetAsString("four");
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { D.Post(); }, "Field 'Id' must have a value"));
  // The refused Post leaves the insert open with "four" still in the buffer, so filling in Id is
  // enough for the next Post to succeed.
  EXPECT_EQ(D.State(), TDataSetState::dsInsert);
  D.FieldByName("Id").SetAsInteger(4);
  D.Post();
  EXPECT_EQ(D.RecNo(), 4);
  EXPECT_EQ(D.RecordCount(), 4);
}

TEST_F(ClientDataSetTest, AFailedConversionLeavesTheValueAsItWas) {
  struct Case {
    const char* Field;
    Variant Value;
  };
  // The inputs fail for different reasons: text that is no number, 2^40 for a 32-bit field, a
  // number followed by junk, and a byte array where an integer belongs.
  const Case cases[] = {{"Id", Variant("abc")},
                        {"Id", Variant(std::int64_t{1} << 40)},
                        {"Amount", Variant("1,5x")},
                        {"Id", Variant::ByteArray({1, 2})}};
  for (const Case& c : cases) {
    const Variant before = D.FieldByName(c.Field).GetAsVariant();
    // Only the base class Exception is asked for; what counts is that the field reads the same
    // before and after.
    EXPECT_THROW(D.FieldByName(c.Field).SetAsVariant(c.Value), Exception) << c.Field;
    EXPECT_EQ(D.FieldByName(c.Field).GetAsVariant(), before) << c.Field;
  }
}

TEST_F(ClientDataSetTest, ValuesConvertByTheVariantRules) {
  TField& id = D.FieldByName("Id");
  id.SetAsString("42");
  EXPECT_EQ(id.GetAsInteger(), 42);
  // 2.5 lies halfway between 2 and 3 and goes to the even 2; rounding half up would give 3.
  id.SetAsFloat(2.5);
  EXPECT_EQ(id.GetAsInteger(), 2) << "floats round half to even";
  EXPECT_EQ(id.GetAsString(), "2");
  EXPECT_TRUE(id.GetAsBoolean());
  // Field objects belong to the dataset and read its current record, so after this move Amount is
  // the NULL of record 2.
  D.SetRecNo(2);
  TField& amount = D.FieldByName("Amount");
  EXPECT_TRUE(amount.IsNull());
  // A NULL reads as 0.0 or as empty text through the typed getters. Only IsNull and the variant
  // tell it from a real zero or an empty string.
  EXPECT_EQ(amount.GetAsFloat(), 0.0);
  EXPECT_EQ(amount.GetAsString(), "");
  EXPECT_TRUE(amount.GetAsVariant().IsNull());
  // Currency holds ten-thousandths, so the scaled 12345 is 1.2345.
  amount.SetAsCurrency(Currency::FromScaled(12345));
  EXPECT_EQ(amount.GetAsFloat(), 1.2345);
  amount.Clear();
  EXPECT_TRUE(amount.IsNull());
}

TEST_F(ClientDataSetTest, FieldLookupByPositionAndNameFailsWithThePlatformErrors) {
  // Comparing addresses shows that both lookups return the same field object and not equal copies.
  EXPECT_EQ(&D.Field(1), &D.FieldByName("NAME")) << "names ignore ASCII case";
  // FieldNo counts from 1 and Index from 0, so the second field has 2 and 1.
  EXPECT_EQ(D.Field(1).FieldNo(), 2);
  EXPECT_EQ(D.Field(1).Index(), 1);
  // FindField reports an unknown name with a null pointer, where FieldByName below throws.
  EXPECT_EQ(D.FindField("nope"), nullptr);
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { (void)D.Field(3); }, "List index out of bounds (3)"));
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { (void)D.Field(-1); }, "List index out of bounds (-1)"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { (void)D.FieldByName("Missing"); },
                                             "Field 'Missing' not found"));
}

TEST(ClientDataSet, FieldClassesAndDataSizesFollowTheType) {
  struct Case {
    F Type;
    std::int32_t Size;
    const char* ClassName;
    std::int32_t DataSize;
  };
  // A string of size 10 takes 10 + 1 = 11 bytes and a wide one (10 + 1) * 2 = 22. VarBytes needs
  // two bytes more than Bytes of the same size, and blob types report 0. Types without a class of
  // their own share one: ftOraClob uses TMemoField, and ftCursor falls back to plain TField.
  const Case cases[] = {
      {F::ftString, 10, "TStringField", 11},   {F::ftWideString, 10, "TWideStringField", 22},
      {F::ftGuid, 38, "TGuidField", 39},       {F::ftSmallint, 0, "TSmallintField", 2},
      {F::ftWord, 0, "TWordField", 2},         {F::ftAutoInc, 0, "TAutoIncField", 4},
      {F::ftLargeint, 0, "TLargeintField", 8}, {F::ftBoolean, 0, "TBooleanField", 2},
      {F::ftCurrency, 0, "TCurrencyField", 8}, {F::ftBCD, 10, "TBCDField", 34},
      {F::ftDate, 0, "TDateField", 4},         {F::ftTimeStamp, 0, "TSQLTimeStampField", 16},
      {F::ftBytes, 4, "TBytesField", 4},       {F::ftVarBytes, 4, "TVarBytesField", 6},
      {F::ftBlob, 0, "TBlobField", 0},         {F::ftMemo, 0, "TMemoField", 0},
      {F::ftGraphic, 0, "TGraphicField", 0},   {F::ftFmtMemo, 0, "TFmtMemoField", 0},
      {F::ftTypedBinary, 0, "TBlobField", 0},  {F::ftOraClob, 0, "TMemoField", 0},
      {F::ftVariant, 0, "TVariantField", 0},   {F::ftCursor, 0, "TField", 0},
  };
  TClientDataSet d;
  // Prefixing the type's name with "f" gives each field a distinct name, as CreateDataSet demands.
  for (const Case& c : cases)
    d.AddFieldDef(std::string("f") + FieldTypeInfo(c.Type).Name.data(), c.Type, c.Size);
  d.CreateDataSet();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Fields keep the order of their definitions, so one index serves for both the field and its
    // case.
    TField& field = d.Field(static_cast<std::int32_t>(i));
    EXPECT_EQ(field.ClassName(), cases[i].ClassName) << field.FieldName();
    EXPECT_EQ(field.DataSize(), cases[i].DataSize) << field.FieldName();
  }
  EXPECT_TRUE(d.FieldByName("fftMemo").InheritsFrom(TBlobField::StaticClassInfo()));
}

TEST(ClientDataSet, BlobFieldsSaveToAndLoadFromStreams) {
  TClientDataSet d;
  d.AddFieldDef("Blob", F::ftBlob);
  d.AddFieldDef("Memo", F::ftMemo);
  d.CreateDataSet();
  d.Append();
  // The cast is valid because a field of type ftBlob is created as a TBlobField.
  auto& blob = static_cast<TBlobField&>(d.FieldByName("Blob"));
  TMemoryStream in;
  // The length is given because the data starts with a NUL. The byte 0xFF never occurs in UTF-8,
  // so a text conversion on the way would show.
  const std::string bytes("\x00\x01zz\xFF", 5);
  in.Write(bytes.data(), bytes.size());  // position at the end: loading reads from the start
  blob.LoadFromStream(in);
  d.Post();
  TMemoryStream out;
  blob.SaveToStream(out);
  EXPECT_EQ(out.Size(), 5);
  // Saving leaves the stream's position after the written bytes, so it is rewound before reading.
  out.SetPosition(0);
  EXPECT_EQ(out.ReadAll(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(blob.BlobSize(), 5);
  EXPECT_EQ(blob.GetAsString(), bytes);
}

TEST(ClientDataSet, ReadOnlyFieldsRefuseWrites) {
  TClientDataSet d;
  d.AddFieldDef("Id", F::ftAutoInc);
  d.CreateDataSet();
  d.Append();
  // The dataset is in insert state, so the refusal comes from the auto-increment field and not
  // from a missing edit.
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { d.Field(0).SetAsInteger(1); },
                                             "Field 'Id' cannot be modified"));
}

TEST(ClientDataSet, ManyEditsOfLongValuesKeepTheArenaBounded) {
  TClientDataSet d;
  d.AddFieldDef("Text", F::ftMemo);
  d.CreateDataSet();
  d.Append();
  d.Post();
  const std::string big(64 * 1024, 'x');
  // Each round replaces the same value with a new one of about 64 KiB. Without reuse, 200 of them
  // would take over 13 million bytes, well past the limit of 8 MiB (8388608 bytes) checked below.
  for (int round = 0; round < 200; ++round) d.Field(0).SetAsString(big + std::to_string(round));
  EXPECT_EQ(d.Field(0).GetAsString(), big + "199");
  EXPECT_LT(d.MemoryUsage(), std::size_t{8} << 20) << "the arena compacts its garbage";
}

TEST(ClientDataSet, AFailedLoadLeavesTheDataSetAsItWas) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  TClientDataSet d;
  d.SetXMLData(EveryTypeUtf8());
  // Leaves the first record, so that a failed load which reset the cursor would show in RecNo.
  d.Next();
  TField* field = &d.FieldByName("S");
  const std::string before = d.GetXMLData();
  // The first row is complete and the second is cut off, so the error comes after some input has
  // already been good.
  EXPECT_THROW(d.SetXMLData("<DATAPACKET><ROWDATA><ROW a=\"1\"/><ROW"), XQException);
  // Three bytes are too few even for the four-byte magic number.
  EXPECT_THROW(d.SetData(std::vector<std::uint8_t>{1, 2, 3}), XQException);
  EXPECT_EQ(d.GetXMLData(), before);
  EXPECT_EQ(d.RecNo(), 2);
  // Callers may hold field pointers across a failed load, so the same object must still be there,
  // not an equal new one.
  EXPECT_EQ(&d.FieldByName("S"), field) << "the field objects stay";
}

}  // namespace
}  // namespace tamsora::clientdata::test
