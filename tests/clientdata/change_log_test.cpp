// The client dataset's change log: appends, edits and deletes logged with what they replaced,
// written into packets (RowState, CHANGE_LOG) and read back pending, undone, reverted, merged,
// and given out as a delta.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clientdata/client_data_set.h"
#include "packet_samples.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {
namespace {

using test::TCodePageScope;
using F = TFieldType;

// Id, Name, Note (a memo, so that values live in the arena) for each record in order.
std::vector<std::string> Rows(TClientDataSet& d) {
  std::vector<std::string> rows;
  const std::int32_t recNo = d.RecNo();
  for (d.First(); !d.Eof(); d.Next()) {
    rows.push_back(d.Field(0).GetAsString() + "|" + d.Field(1).GetAsString() + "|" +
                   (d.Field(2).IsNull() ? "<null>" : d.Field(2).GetAsString()));
  }
  d.SetRecNo(recNo);
  return rows;
}

// Five unchanged records (1 one/a .. 5 five/e), logging on.
void FiveRecords(TClientDataSet& d) {
  d.AddFieldDef("Id", F::ftInteger);
  d.AddFieldDef("Name", F::ftString, 20);
  d.AddFieldDef("Note", F::ftMemo);
  d.CreateDataSet();
  const char* names[] = {"one", "two", "three", "four", "five"};
  for (int i = 0; i < 5; ++i) {
    d.Append();
    d.Field(0).SetAsInteger(i + 1);
    d.Field(1).SetAsString(names[i]);
    d.Field(2).SetAsString(std::string(1, static_cast<char>('a' + i)));
    d.Post();
  }
  d.SetLogChanges(true);
}

void EditName(TClientDataSet& d, std::int32_t recNo, const std::string& name) {
  d.SetRecNo(recNo);
  d.Edit();
  d.Field(1).SetAsString(name);
  d.Post();
}

// Every kind of change on records that were there and on one that was appended.
void EditSession(TClientDataSet& d) {
  EditName(d, 2, "TWO");
  d.SetRecNo(4);
  d.Delete();
  d.Append();
  d.Field(0).SetAsInteger(6);
  d.Field(1).SetAsString("six");
  d.Post();
  EditName(d, d.RecordCount(), "SIX");
  EditName(d, 2, "Two");
  d.SetRecNo(1);
  d.Delete();
}

const std::vector<std::string> kFive = {"1|one|a", "2|two|b", "3|three|c", "4|four|d", "5|five|e"};
const std::vector<std::string> kAfterSession = {"2|Two|b", "3|three|c", "5|five|e", "6|SIX|<null>"};

TEST(ChangeLog, WithoutLogChangesEditsInPlaceAndPacketsCarryNoLog) {
  TClientDataSet d;
  FiveRecords(d);
  d.SetLogChanges(false);
  EditSession(d);
  EXPECT_EQ(Rows(d), kAfterSession);
  EXPECT_EQ(d.ChangeCount(), 0);
  const std::string xml = d.GetXMLData();
  EXPECT_EQ(xml.find("RowState"), std::string::npos);
  EXPECT_EQ(xml.find("CHANGE_LOG"), std::string::npos);
  // A logged session whose changes were merged writes the very same packet.
  TClientDataSet logged;
  FiveRecords(logged);
  EditSession(logged);
  EXPECT_GT(logged.ChangeCount(), 0);
  logged.MergeChangeLog();
  EXPECT_EQ(logged.ChangeCount(), 0);
  EXPECT_EQ(logged.GetXMLData(), xml);
  EXPECT_EQ(logged.GetData(), d.GetData());
}

// A packet saved in the middle of a session reloads with the same records and pending changes,
// in both forms, and its changes undo to the records the session began with.
TEST(ChangeLog, SessionSavedMidwayReloadsPendingInBothForms) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    TClientDataSet d;
    FiveRecords(d);
    EditSession(d);
    ASSERT_EQ(Rows(d), kAfterSession);
    ASSERT_EQ(d.ChangeCount(), 6);
    TClientDataSet reloaded;
    if (binary) {
      reloaded.SetData(d.GetData());
    } else {
      const std::string xml = d.GetXMLData();
      EXPECT_NE(xml.find("CHANGE_LOG=\""), std::string::npos);
      reloaded.SetXMLData(xml);
      EXPECT_EQ(reloaded.GetXMLData(), xml) << "a reloaded log writes the same packet";
    }
    EXPECT_EQ(Rows(reloaded), kAfterSession);
    EXPECT_EQ(reloaded.ChangeCount(), 6);
    EXPECT_TRUE(reloaded.LogChanges());
    // Undone step by step, both go through the same states.
    while (d.ChangeCount() > 0) {
      ASSERT_TRUE(d.UndoLastChange(false));
      ASSERT_TRUE(reloaded.UndoLastChange(false));
      EXPECT_EQ(Rows(reloaded), Rows(d)) << "after undoing to " << d.ChangeCount();
    }
    EXPECT_EQ(Rows(reloaded), kFive);
    EXPECT_FALSE(reloaded.UndoLastChange(false));
    EXPECT_EQ(reloaded.GetXMLData().find("RowState"), std::string::npos);
  }
}

TEST(ChangeLog, RowStateAndChangeLogSpellTheChanges) {
  TClientDataSet d;
  FiveRecords(d);
  EditName(d, 2, "TWO");  // 2 becomes a before-image (1), its new version is written last (8)
  d.SetRecNo(4);
  d.Delete();  // 4 stays in its place, deleted (2)
  d.Append();  // an insert (4)
  d.Field(0).SetAsInteger(6);
  d.Post();
  const std::string xml = d.GetXMLData();
  const auto rowState = [&](const std::string& id) {
    const std::size_t at = xml.find("Id=\"" + id + "\"");
    const std::size_t row = xml.rfind("<ROW", at);
    const std::string head = xml.substr(row, at - row);
    const std::size_t state = head.find("RowState=\"");
    return state == std::string::npos ? std::string("0") : head.substr(state + 10, 1);
  };
  EXPECT_NE(xml.find("<PARAMS CHANGE_LOG=\"6 2 8 4 0 2 7 0 4\"/>"), std::string::npos) << xml;
  EXPECT_EQ(rowState("1"), "0");
  EXPECT_EQ(rowState("2"), "1");
  EXPECT_EQ(rowState("4"), "2");
  EXPECT_EQ(rowState("6"), "4");
  EXPECT_NE(xml.find("<ROW RowState=\"8\" Id=\"2\" Name=\"TWO\""), std::string::npos);
}

TEST(ChangeLog, RevertRecordSavePointAndCancelUpdates) {
  TClientDataSet d;
  FiveRecords(d);
  EditSession(d);
  // The edited-twice record goes back to what it was loaded with.
  d.First();
  ASSERT_EQ(d.Field(1).GetAsString(), "Two");
  d.RevertRecord();
  EXPECT_EQ(d.Field(1).GetAsString(), "two");
  EXPECT_EQ(Rows(d),
            (std::vector<std::string>{"2|two|b", "3|three|c", "5|five|e", "6|SIX|<null>"}));
  // The appended and then edited record goes away.
  d.Last();
  d.RevertRecord();
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"2|two|b", "3|three|c", "5|five|e"}));
  EXPECT_EQ(d.ChangeCount(), 2) << "the two deletes remain";
  const std::int32_t savePoint = d.SavePoint();
  EditName(d, 1, "zwei");
  d.SetRecNo(3);
  d.Delete();
  d.SetSavePoint(savePoint);
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"2|two|b", "3|three|c", "5|five|e"}));
  EXPECT_THROW(d.SetSavePoint(savePoint + 1), XQException);
  d.CancelUpdates();
  EXPECT_EQ(Rows(d), kFive);
  EXPECT_EQ(d.ChangeCount(), 0);
  // Undo of a delete with followChange puts the cursor on the record that came back.
  d.SetRecNo(3);
  d.Delete();
  d.First();
  EXPECT_TRUE(d.UndoLastChange(true));
  EXPECT_EQ(d.RecNo(), 3);
  EXPECT_EQ(d.Field(1).GetAsString(), "three");
}

TEST(ChangeLog, DeltaHoldsThePendingChangesAloneAndLoadsIntoAnotherDataset) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  TClientDataSet d;
  FiveRecords(d);
  EditSession(d);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    TClientDataSet delta;
    if (binary) {
      delta.SetData(d.DeltaData());
    } else {
      delta.SetXMLData(d.DeltaXML());
    }
    EXPECT_EQ(delta.ChangeCount(), d.ChangeCount());
    // The changed live records: "Two" (edited twice) and six (appended, edited); the unchanged
    // records 3 and 5 are not in it.
    EXPECT_EQ(Rows(delta), (std::vector<std::string>{"2|Two|b", "6|SIX|<null>"}));
    const auto& attributes = delta.Params().Attributes;
    EXPECT_TRUE(std::any_of(attributes.begin(), attributes.end(), [](const auto& a) {
      return a.first == "DATASET_DELTA" && a.second == "1";
    }));
    delta.CancelUpdates();
    EXPECT_EQ(Rows(delta), (std::vector<std::string>{"1|one|a", "2|two|b", "4|four|d"}))
        << "the before-images of what was changed or deleted";
  }
}

// The log holds what the live records no longer show plus a few bytes per change: edits of a
// few records of many cost about those records, not the dataset.
TEST(ChangeLog, CostsTheChangedRecordsAndAFewBytesPerChange) {
  TClientDataSet d;
  d.AddFieldDef("Id", F::ftInteger);
  d.AddFieldDef("Note", F::ftMemo);
  d.CreateDataSet();
  const std::string note(200, 'n');
  for (int i = 0; i < 50000; ++i) {
    d.Append();
    d.Field(0).SetAsInteger(i);
    d.Field(1).SetAsString(note);
    d.Post();
  }
  d.SetLogChanges(true);
  const std::size_t before = d.MemoryUsage();
  constexpr int kChanges = 2000;
  const std::size_t slot = d.Store().SlotSize();
  for (int i = 0; i < kChanges; ++i) {
    d.SetRecNo(1 + i * 20);
    d.Edit();
    d.Field(0).SetAsInteger(-i);
    d.Post();
  }
  ASSERT_EQ(d.ChangeCount(), kChanges);
  const std::size_t logBytes = d.MemoryUsage() - before;
  const std::size_t images = kChanges * (slot + note.size());
  // Vectors grow by doubling, so up to twice what they hold is spare room.
  EXPECT_LE(logBytes, 2 * (images + kChanges * 36U) + 4096U) << "log bytes " << logBytes;
  RecordProperty("change_log_bytes_per_change", std::to_string(logBytes / kChanges));
}

TEST(ChangeLog, HostileChangeLogsAreRefusedAndLeaveTheDatasetAsItWas) {
  const std::string head =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS><PARAMS CHANGE_LOG=\"";
  const std::string rows =
      "\"/></METADATA><ROWDATA><ROW RowState=\"5\" A=\"1\"/><ROW RowState=\"8\" A=\"2\"/>"
      "</ROWDATA></DATAPACKET>";
  TClientDataSet good;
  good.SetXMLData(head + "1 0 4 2 1 8" + rows);
  EXPECT_EQ(good.RecordCount(), 1) << "one row in two versions";
  const struct {
    const char* Log;
    const char* Reason;
  } cases[] = {
      {"1 0", "not a list of triples"},
      {"1 x 4", "not a list of numbers"},
      {"3 0 4", "record 3 is not in the packet"},
      {"0 0 4", "record 0 is not in the packet"},
      {"1 2 8", "a new version without its original before it"},
      {"2 0 8", "a new version without its original before it"},
      {"1 0 256", "the number 256 is out of range"},
      {"99999999999 0 4", "not a list of numbers"},
      {"-1 0 4", "not a list of numbers"},
      {"1 0 2 2 1 8", "record 1 is not marked as its change says"},
      {"1 0 4 2 0 4", "record 2 is not marked as its change says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Log);
    TClientDataSet d;
    try {
      d.SetXMLData(head + c.Log + rows);
      ADD_FAILURE() << "loaded";
    } catch (const XQException& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Invalid CHANGE_LOG: ") + c.Reason);
    }
    EXPECT_FALSE(d.Active());
  }
}

std::string ReadSample(const char* name) {
  std::ifstream file(std::filesystem::path(TAMSORA_PACKET_SAMPLES) / name, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Packets that other programs saved with pending changes load with those changes and save back
// byte for byte; their changes undo and merge.
TEST(ChangeLog, SamplePacketsWithChangeLogsLoadPendingAndSaveBackByteForByte) {
  if (!std::filesystem::is_directory(TAMSORA_PACKET_SAMPLES)) GTEST_SKIP() << "no samples";
  TCodePageScope scope(runtime::kCodePageUtf8);
  const struct {
    const char* File;
    std::int32_t Records;
    std::int32_t Changes;
  } samples[] = {
      {"delta-changelog-memo.xml", 18, 19}, {"ansi-cp1252-delta-memo.xml", 4, 38},
      {"ansi-fixed-null-key.xml", 2, 2},    {"utf8-japanese-fieldname.xml", 3, 3},
      {"utf8-latin-accents.xml", 1, 1},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.File);
    const std::string packet = ReadSample(sample.File);
    TClientDataSet d;
    d.SetXMLData(packet);
    EXPECT_EQ(d.RecordCount(), sample.Records);
    EXPECT_EQ(d.ChangeCount(), sample.Changes);
    EXPECT_EQ(d.GetXMLData(), packet);
    TClientDataSet binary;
    binary.SetXMLData(packet);  // for the XML form binary packets keep
    binary.SetData(d.GetData());
    EXPECT_EQ(binary.GetXMLData(), packet) << "the binary form keeps the log too";
    // Every record of these was inserted in the session: undone, nothing is left.
    d.CancelUpdates();
    EXPECT_EQ(d.RecordCount(), 0);
  }
  // The edited row is shown in the place of the record it replaced.
  TClientDataSet d;
  d.SetXMLData(ReadSample("delta-changelog-memo.xml"));
  EXPECT_EQ(d.FieldByName("Name").GetAsString(), "Argentina");
  EXPECT_EQ(d.FieldByName("Text").GetAsString().substr(0, 19), "This is memo line 1");
  d.RevertRecord();
  EXPECT_EQ(d.RecordCount(), 17) << "the record was inserted in the session";
  EXPECT_EQ(d.FieldByName("Name").GetAsString(), "Bolivia");
  d.MergeChangeLog();
  EXPECT_EQ(d.GetXMLData().find("RowState"), std::string::npos);
  EXPECT_EQ(d.RecordCount(), 17);
}

}  // namespace
}  // namespace tamsora::clientdata
