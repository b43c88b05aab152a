// XML data packets through the client dataset: the canonical form byte for byte for every field
// type with an XML form, the lenient reading of other writers' forms, and the sample packets
// written by other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "clientdata/client_data_set.h"
#include "packet_samples.h"
#include "runtime/code_page.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata::test {
namespace {

using F = TFieldType;

// Uses a fresh dataset, so nothing but the packet shapes the result. The conversion follows the
// code page in force, so the caller must keep a TCodePageScope alive around the call.
std::string Reloaded(const std::string& xml) {
  TClientDataSet dataSet;
  dataSet.SetXMLData(xml);
  return dataSet.GetXMLData();
}

TEST(XmlPacket, EveryFieldTypeRoundTripsByteForByteInUtf8AndAnsiForms) {
  struct Case {
    std::uint32_t CodePage;
    std::string Packet;
  };
  // The UTF-8 packet runs under both code pages, because the form a packet is saved in follows the
  // form it was loaded from and not the current code page.
  const Case cases[] = {
      {runtime::kCodePageUtf8, EveryTypeUtf8()}, {1252, EveryTypeUtf8()}, {1252, EveryTypeAnsi()}};
  for (const Case& c : cases) {
    TCodePageScope scope(c.CodePage);
    EXPECT_EQ(Reloaded(c.Packet), c.Packet) << "code page " << c.CodePage;
  }
}

TEST(XmlPacket, CanonicalPacketLoadsTheValuesItSpells) {
  // GetAsString returns bytes in the current code page, so the accented letter at the end of S is
  // expected as C3 A9 only while UTF-8 is in force.
  TCodePageScope scope(runtime::kCodePageUtf8);
  TClientDataSet d;
  d.SetXMLData(EveryTypeUtf8());
  ASSERT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.FieldByName("S").GetAsString(), "a&b<>\"'\r\n\t\\\xC3\xA9");
  EXPECT_EQ(d.FieldByName("W").GetAsVariant().AsWideString(), u"Caf\u00E9 \U0001F600");
  // The integers sit at the ends of their ranges: the lowest signed 16-bit, the highest unsigned
  // 16-bit and the lowest signed 64-bit value.
  EXPECT_EQ(d.FieldByName("I2").GetAsInteger(), -32768);
  EXPECT_EQ(d.FieldByName("U2").GetAsInteger(), 65535);
  EXPECT_EQ(d.FieldByName("I8").GetAsLargeInt(), INT64_MIN);
  EXPECT_TRUE(d.FieldByName("B").GetAsBoolean());
  EXPECT_EQ(d.FieldByName("M").GetAsCurrency(), Currency::FromScaled(123456));
  EXPECT_EQ(d.FieldByName("BCD").GetAsCurrency(), Currency::FromScaled(-125000));
  EXPECT_EQ(d.FieldByName("D").GetAsString(), "2024-02-29");
  EXPECT_EQ(d.FieldByName("T").GetAsString(), "13:05:07");
  EXPECT_EQ(d.FieldByName("ME").GetAsString(), "line 1\r\nline 2");
  // The explicit length is needed: the value starts with a zero byte, where a plain C string would
  // already end.
  EXPECT_EQ(d.FieldByName("BY").GetAsString(), std::string("\x00\x01\x02\xFF", 4));
  EXPECT_EQ(d.FieldByName("Unit Price").GetAsFloat(), 1e20);
  // An XML attribute name cannot contain a blank, so this field goes by two names: the one with
  // the blank for lookups and the one with an underscore in the rows.
  EXPECT_EQ(d.FieldByName("Unit Price").Def().AttrName, "Unit_Price");
  EXPECT_TRUE(d.FieldByName("ID").ReadOnly());
  EXPECT_EQ(TRecordStore::Status(d.ReadRecord()), 4) << "RowState is kept";
  EXPECT_EQ(d.Params().Attributes.size(), 1U) << "CHANGE_LOG is held by the change log";
  EXPECT_EQ(d.ChangeCount(), 1);
  // The checks below concern the second record. It leaves I4 out but spells S as an empty string,
  // and the two must stay distinct.
  d.Next();
  EXPECT_TRUE(d.FieldByName("I4").IsNull()) << "absent attribute is NULL";
  EXPECT_FALSE(d.FieldByName("S").IsNull()) << "empty string is not NULL";
  EXPECT_EQ(d.FieldByName("DT").GetAsDateTime().Days, -1.25);
  EXPECT_EQ(d.FieldByName("F").GetAsFloat(), -1.5e-7);
}

TEST(XmlPacket, FieldTypesMapFromTheirXmlForms) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  TClientDataSet d;
  d.SetXMLData(EveryTypeUtf8());
  // The order is that of the fields in the sample packet, so a field added there needs an entry at
  // the same place here. The count is asserted before the loop, which would otherwise index past
  // the end.
  const F expected[] = {F::ftString,   F::ftFixedChar,   F::ftGuid,     F::ftWideString,
                        F::ftSmallint, F::ftInteger,     F::ftWord,     F::ftLargeint,
                        F::ftAutoInc,  F::ftBoolean,     F::ftFloat,    F::ftCurrency,
                        F::ftBCD,      F::ftFMTBcd,      F::ftDate,     F::ftTime,
                        F::ftDateTime, F::ftTimeStamp,   F::ftBytes,    F::ftBlob,
                        F::ftMemo,     F::ftGraphic,     F::ftFmtMemo,  F::ftParadoxOle,
                        F::ftDBaseOle, F::ftTypedBinary, F::ftOraBlob,  F::ftOraClob,
                        F::ftFloat,    F::ftDataSet,     F::ftReference};
  ASSERT_EQ(d.FieldCount(), static_cast<std::int32_t>(std::size(expected)));
  for (std::int32_t i = 0; i < d.FieldCount(); ++i) {
    EXPECT_EQ(d.Field(i).DataType(), expected[i]) << d.Field(i).FieldName();
  }
  EXPECT_EQ(d.FieldByName("W").Size(), 20) << "WIDTH of string.uni counts bytes";
}

// Forms that other writers produce and the canonical form they read as.
TEST(XmlPacket, ReadsOtherWritersFormsLeniently) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  // Packets without an encoding are saved with this start. The case with the byte-order mark
  // spells its own, because it comes back declared as UTF-8.
  const std::string canonicalStart =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  struct Case {
    const char* What;
    std::string Input;
    std::string Canonical;
  };
  // In the second case the date loses its dashes, 10:11:12 gains milliseconds as 10:11:12000, 5.
  // becomes 5 and 2.5e3 becomes 2500. The empty number n turns into NULL and is left out, and x,
  // which no FIELD declares, is dropped. In the third case fields appear in the order they are
  // first met, each as wide as its longest value: a gets 2 from xy although a later row has z. The
  // second row is then written in field order, a before b.
  const Case cases[] = {
      {"indented, comments, processing instructions, ROWDATA empty",
       "<?xml version=\"1.0\" standalone=\"yes\"?>\n <!-- c --> <DATAPACKET Version=\"2.0\">\n"
       "  <METADATA> <FIELDS>\n   <FIELD attrname=\"a\" fieldtype=\"I4\"/>\n  </FIELDS>"
       " <?pi x?> <PARAMS/></METADATA>\n <ROWDATA/>\n</DATAPACKET>\n",
       canonicalStart + "<FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
                        "<ROWDATA></ROWDATA></DATAPACKET>"},
      {"lenient values: dashes in dates, short seconds, trailing point, exponent, empty number, "
       "undeclared attribute, hex reference, padded integer",
       "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
       "<FIELD attrname=\"d\" fieldtype=\"date\"/><FIELD attrname=\"t\" fieldtype=\"dateTime\"/>"
       "<FIELD attrname=\"f\" fieldtype=\"r8\"/><FIELD attrname=\"g\" fieldtype=\"r8\"/>"
       "<FIELD attrname=\"n\" fieldtype=\"r8\"/><FIELD attrname=\"s\" fieldtype=\"string\" "
       "WIDTH=\"3\"/><FIELD attrname=\"i\" fieldtype=\"i4\"/><FIELD attrname=\"b\" "
       "fieldtype=\"boolean\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW d=\"2001-02-03\" "
       "t=\"20010203T10:11:12\" f=\"5.\" g=\"2.5e3\" n=\"\" x=\"?\" s=\"&#x41;\" i=\"   7\" "
       "b=\"true\"/></ROWDATA></DATAPACKET>",
       canonicalStart + "<FIELD attrname=\"d\" fieldtype=\"date\"/><FIELD attrname=\"t\" "
                        "fieldtype=\"dateTime\"/><FIELD attrname=\"f\" fieldtype=\"r8\"/><FIELD "
                        "attrname=\"g\" fieldtype=\"r8\"/><FIELD attrname=\"n\" fieldtype=\"r8\"/>"
                        "<FIELD attrname=\"s\" fieldtype=\"string\" WIDTH=\"3\"/><FIELD "
                        "attrname=\"i\" fieldtype=\"i4\"/><FIELD attrname=\"b\" "
                        "fieldtype=\"boolean\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW "
                        "d=\"20010203\" t=\"20010203T10:11:12000\" f=\"5\" g=\"2500\" s=\"A\" "
                        "i=\"7\" b=\"TRUE\"/></ROWDATA></DATAPACKET>"},
      {"no METADATA: string fields from the attributes",
       "<DATAPACKET Version=\"2.0\"><ROWDATA><ROW a=\"xy\"/><ROW b=\"1\" a=\"z\"/></ROWDATA>"
       "</DATAPACKET>",
       canonicalStart + "<FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"2\"/><FIELD "
                        "attrname=\"b\" fieldtype=\"string\" WIDTH=\"1\"/></FIELDS><PARAMS/>"
                        "</METADATA><ROWDATA><ROW a=\"xy\"/><ROW a=\"z\" b=\"1\"/></ROWDATA>"
                        "</DATAPACKET>"},
      {"byte-order mark: UTF-8 without a declaration",
       "\xEF\xBB\xBF<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" "
       "fieldtype=\"string.uni\" WIDTH=\"4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW "
       "a=\"\xC3\xA9\"/></ROWDATA></DATAPACKET>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
       "Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"string.uni\" "
       "WIDTH=\"4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW a=\"&#233;\"/></ROWDATA>"
       "</DATAPACKET>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reloaded(c.Input), c.Canonical) << c.What;
  }
}

TEST(XmlPacket, DeclaredUtf8ThatIsNotValidUtf8ReadsAsEightBit) {
  TCodePageScope scope(1252);
  TClientDataSet d;
  // E9 would open a three-byte UTF-8 sequence, but a quote follows it, so the text cannot be
  // UTF-8. Read as code page 1252 the byte is a letter and comes through unchanged.
  d.SetXMLData(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"4\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW a=\"\xE9\"/></ROWDATA></DATAPACKET>");
  EXPECT_EQ(d.FieldByName("a").GetAsString(), "\xE9");
  EXPECT_TRUE(d.GetXMLData().starts_with(kAnsiHeader)) << "written back in the form it came in";
}

TEST(XmlPacket, FieldWithoutXmlFormFailsToWriteNamingIt) {
  TClientDataSet d;
  d.AddFieldDef("V", F::ftVariant);
  d.CreateDataSet();
  // CreateDataSet accepts the field; the save is what has to raise. If it does not, FAIL ends the
  // test before the handler matters.
  try {
    (void)d.GetXMLData();
    FAIL() << "no exception";
  } catch (const XQException& error) {
    EXPECT_STREQ(error.what(), "Field 'V' of type ftVariant has no XML data packet form");
  }
}

// Every sample packet loads; what it saves loads again with the same fields and values.
TEST(XmlPacket, SamplePacketsLoadAndRoundTrip) {
  const std::filesystem::path folder = TAMSORA_PACKET_SAMPLES;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample packets at " << folder;
  TCodePageScope scope(runtime::kCodePageUtf8);
  int loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".xml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    TClientDataSet first;
    ASSERT_NO_THROW(first.SetXMLData(content.str()));
    EXPECT_GT(first.FieldCount(), 0);
    EXPECT_GT(first.RecordCount(), 0);
    // The saved text is not compared with the file, which may use forms the writer does not
    // produce. The rule is that a saved packet is stable: loading it and saving again gives the
    // same bytes.
    const std::string saved = first.GetXMLData();
    TClientDataSet second;
    ASSERT_NO_THROW(second.SetXMLData(saved));
    EXPECT_EQ(second.GetXMLData(), saved);
    ASSERT_EQ(second.Store().Defs(), first.Store().Defs());
    ASSERT_EQ(second.RecordCount(), first.RecordCount());
    // Both cursors move in step but only the Eof of first is tested, which is enough because the
    // record counts were asserted equal.
    for (first.First(), second.First(); !first.Eof(); first.Next(), second.Next()) {
      // The record status is not a field, so the loop over the fields would miss a difference in
      // it.
      EXPECT_EQ(TRecordStore::Status(second.ReadRecord()),
                TRecordStore::Status(first.ReadRecord()));
      for (std::int32_t i = 0; i < first.FieldCount(); ++i) {
        EXPECT_EQ(second.Field(i).GetAsVariant(), first.Field(i).GetAsVariant())
            << first.Field(i).FieldName() << " in record " << first.RecNo();
      }
    }
    ++loaded;
  }
  // The count has to change whenever a sample is added or removed. It also catches a folder that
  // exists but holds no packets.
  EXPECT_EQ(loaded, 11);
}

TEST(XmlPacket, SamplePacketsKeepTheirOddities) {
  const std::filesystem::path folder = TAMSORA_PACKET_SAMPLES;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample packets at " << folder;
  const auto load = [&](const char* name, TClientDataSet& d) {
    std::ifstream file(folder / name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    d.SetXMLData(content.str());
  };
  TCodePageScope scope(runtime::kCodePageUtf8);
  {
    TClientDataSet d;
    load("utf8-japanese-fieldname.xml", d);
    EXPECT_EQ(d.Field(0).FieldName(), "\xEF\xBC\xAE\xEF\xBD\x8F");  // FULLWIDTH N, o
    EXPECT_EQ(d.Field(0).GetAsInteger(), 1);
  }
  {
    TClientDataSet d;
    load("ansi-cp1252-delta-memo.xml", d);
    EXPECT_EQ(d.FieldByName("Programa").DataType(), F::ftMemo);
    bool sawBackslash = false;
    for (d.First(); !d.Eof(); d.Next()) {
      // The literal is two characters, a backslash and the letter n, and not a line feed.
      if (d.FieldByName("Programa").GetAsString().find("\\n") != std::string::npos)
        sawBackslash = true;
    }
    EXPECT_TRUE(sawBackslash) << "&#092; decodes to a backslash";
  }
  {
    TClientDataSet d;
    load("nested-order-indented.xml", d);
    TField& nested = d.FieldByName("dtfield");
    EXPECT_EQ(nested.DataType(), F::ftDataSet);
    EXPECT_FALSE(nested.IsNull());
    // The leading blanks are part of this value and must survive, whereas the padded i4 value in
    // the lenient cases loses its blanks.
    EXPECT_EQ(d.FieldByName("CVE_CLPV").GetAsString(), "         1");
  }
  {
    TClientDataSet d;
    load("ansi-fixed-null-key.xml", d);
    EXPECT_TRUE(d.FieldByName("id").IsNull());
    EXPECT_EQ(d.FieldByName("valor").GetAsCurrency(), Currency::FromScaled(6460000));
  }
}

// A packet of a few thousand rows, long enough that its rows are read in several pieces.
std::string ManyRowsPacket() {
  TClientDataSet d;
  d.AddFieldDef("Id", F::ftInteger);
  d.AddFieldDef("Name", F::ftString, 40);
  d.AddFieldDef("When", F::ftDateTime);
  d.AddFieldDef("Note", F::ftMemo);
  d.CreateDataSet();
  // Every seventh Name holds a quote and the characters that close a tag, which a careless search
  // for the end of a row would trip over. Every third row has a Note and the others leave it NULL,
  // so rows differ in length and in attributes. The times are one minute apart, 1440 to the day.
  for (std::int32_t i = 0; i < 4000; ++i) {
    d.Append();
    d.Field(0).SetAsInteger(i);
    d.Field(1).SetAsString(i % 7 == 0 ? "quote \" and /> and > inside"
                                      : "row " + std::to_string(i));
    d.Field(2).SetAsDateTime(TDateTime(45000.0 + i / 1440.0));
    if (i % 3 == 0) d.Field(3).SetAsString("a & b <" + std::to_string(i) + ">");
    d.Post();
  }
  return d.GetXMLData();
}

// Rows read in pieces must be the rows read from the whole document: none lost, doubled or cut
// at a piece boundary, whatever the ROWDATA holds.
TEST(XmlPacket, LongPacketsLoadTheSameRowsWhateverTheirRowDataHolds) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  const std::string packet = ManyRowsPacket();
  // Guards the premise of the test: a packet short enough to be read in one go would pass without
  // crossing a piece boundary.
  ASSERT_GT(packet.size(), std::size_t{200000});
  // 9 is the length of the ROWDATA start tag, so rowData is the position just after it and rowData
  // - 9 that of the tag itself.
  const std::size_t rowData = packet.find("<ROWDATA>") + 9;
  // Row 0 has the closing characters of an empty tag inside its Name, so this search finds the end
  // of the row only as long as the writer escapes the greater-than sign in values.
  const std::size_t firstRowEnd = packet.find("/>", packet.find("<ROW ", rowData)) + 2;
  const std::string rowsEnd = "</ROWDATA>";
  const std::size_t rowDataEnd = packet.find(rowsEnd);
  struct Case {
    const char* What;
    std::string Input;
  };
  // Two cases hide a decoy row with Id 9 in a comment, one inside ROWDATA and one in a whole
  // ROWDATA ahead of the real one, where a plain text search would meet it first.
  const Case cases[] = {
      {"canonical", packet},
      {"comment in ROWDATA",
       packet.substr(0, rowData) + "<!-- <ROW Id=\"9\"/> -->" + packet.substr(rowData)},
      {"blank lines between rows",
       packet.substr(0, firstRowEnd) + "\r\n\t " + packet.substr(firstRowEnd)},
      {"fake ROWDATA in a comment before the real one",
       packet.substr(0, rowData - 9) + "<!--<ROWDATA><ROW Id=\"9\"/></ROWDATA>-->" +
           packet.substr(rowData - 9)},
      {"empty ROW written as start and end tag",
       packet.substr(0, rowDataEnd) + "<ROW></ROW>" + packet.substr(rowDataEnd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TClientDataSet d;
    ASSERT_NO_THROW(d.SetXMLData(c.Input));
    // The expected count hangs on the wording of What: if the label of the last case changes, this
    // prefix must change with it.
    const bool extraRow = std::string_view(c.What).starts_with("empty ROW");
    ASSERT_EQ(d.RecordCount(), extraRow ? 4001 : 4000);
    if (extraRow) {
      // The added row is the last one and has no attributes, so its fields are NULL. Deleting it
      // lets one comparison with packet serve all the cases.
      d.Last();
      EXPECT_TRUE(d.Field(0).IsNull());
      d.Delete();
    }
    EXPECT_EQ(d.GetXMLData(), packet);
  }
}

// A bad value far into a long packet is reported at its offset in the whole packet, and the
// dataset keeps what it held.
TEST(XmlPacket, BadValueInALongPacketNamesItsOffsetInThePacket) {
  TCodePageScope scope(runtime::kCodePageUtf8);
  std::string packet = ManyRowsPacket();
  const std::string row = "<ROW Id=\"3900\"";
  const std::size_t at = packet.find(row);
  ASSERT_NE(at, std::string::npos);
  // 39x0 is as long as 3900, so no offset in the packet moves.
  packet.replace(at, row.size(), "<ROW Id=\"39x0\"");
  TClientDataSet d;
  // The dataset gets other contents first, so that a load applied in part would show against
  // before.
  d.SetXMLData(EveryTypeUtf8());
  const std::string before = d.GetXMLData();
  try {
    d.SetXMLData(packet);
    FAIL() << "no exception";
  } catch (const XQException& error) {
    // The offset counts from the element name, one past the bracket at position at, just as in a
    // short packet. An offset relative to a piece would not match.
    EXPECT_EQ(std::string(error.what()),
              "XML data packet: invalid value \"39x0\" for field \"Id\" at offset " +
                  std::to_string(at + 1));
  }
  // The rows ahead of the bad one are valid, and still none of them may have reached the dataset.
  EXPECT_EQ(d.GetXMLData(), before);
}

}  // namespace
}  // namespace tamsora::clientdata::test
