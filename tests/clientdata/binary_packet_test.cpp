// Binary data packets: the header layout, value-for-value round trips with the XML form for
// every field type, and the binary-only precision (exact field types).
#include "clientdata/binary_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "clientdata/client_data_set.h"
#include "packet_samples.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata::test {
namespace {

using F = TFieldType;

// Copies the bytes out with memcpy because header fields are not aligned: the row count, for one,
// is four bytes wide and starts at offset 14. The value is read in the host's byte order and
// nothing checks the offset, so the caller must first assert that the packet is long enough.
template <class T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Walks both datasets in step, so it moves both cursors and leaves them at the end. A failed
// ASSERT returns from this helper only; the calling test carries on.
void ExpectSameValues(TClientDataSet& a, TClientDataSet& b) {
  ASSERT_EQ(a.Store().Defs(), b.Store().Defs());
  ASSERT_EQ(a.RecordCount(), b.RecordCount());
  // Testing a.Eof() alone is enough because the record counts were asserted equal above.
  for (a.First(), b.First(); !a.Eof(); a.Next(), b.Next()) {
    // The row status belongs to the record and not to a field, so the loop over the fields would
    // miss a difference in it.
    EXPECT_EQ(TRecordStore::Status(a.ReadRecord()), TRecordStore::Status(b.ReadRecord()));
    for (std::int32_t i = 0; i < a.FieldCount(); ++i) {
      // NULL is compared on its own, since a NULL field also reads as an empty string.
      EXPECT_EQ(a.Field(i).IsNull(), b.Field(i).IsNull()) << a.Field(i).FieldName();
      EXPECT_EQ(a.Field(i).GetAsVariant(), b.Field(i).GetAsVariant()) << a.Field(i).FieldName();
      EXPECT_EQ(a.Field(i).GetAsString(), b.Field(i).GetAsString()) << a.Field(i).FieldName();
    }
  }
}

TEST(BinaryPacket, HeaderFollowsThePublishedLayout) {
  TClientDataSet d;
  d.AddFieldDef("A", F::ftInteger);
  d.AddFieldDef("B", F::ftString, 7);
  d.CreateDataSet();
  d.Append();
  d.Field(0).SetAsInteger(5);
  d.Post();
  const std::vector<std::uint8_t> packet = d.GetData();
  // Guards the reads below, which go up to the UInt16 at offset 22 that ends the 24-byte header.
  ASSERT_GE(packet.size(), 24U);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.begin(), packet.begin() + 4),
            (std::vector<std::uint8_t>{0x96, 0x19, 0xE0, 0xBD}));
  EXPECT_EQ(At<std::uint32_t>(packet, 8), 24U) << "header size";
  EXPECT_EQ(At<std::uint16_t>(packet, 12), 2) << "column count";
  EXPECT_EQ(At<std::uint32_t>(packet, 14), 1U) << "row count";
  EXPECT_EQ(At<std::uint32_t>(packet, 18), 3U) << "properties";
  // First column: name "A", then the type word: Int32 integer (base 1, size 4).
  EXPECT_EQ(packet[24], 1);
  // The name is one length byte and its characters, here offsets 24 and 25, which puts the type
  // word at 26.
  EXPECT_EQ(packet[25], 'A');
  EXPECT_EQ(At<std::uint32_t>(packet, 26), 0x00010004U);
  // The last row: status 0, flags (A present, B NULL: bit 2), then A's 4 bytes.
  const std::size_t firstRow = At<std::uint16_t>(packet, 22);
  // The exact size shows that the NULL field B adds no value bytes and that nothing follows the
  // last row.
  ASSERT_EQ(packet.size(), firstRow + 1 + 1 + 4);
  EXPECT_EQ(packet[firstRow], 0);
  EXPECT_EQ(packet[firstRow + 1], 0x04);
  EXPECT_EQ(At<std::int32_t>(packet, firstRow + 2), 5);
}

TEST(BinaryPacket, XmlAndBinaryRoundTripsKeepEveryValueOfEveryType) {
  // Each pass builds its datasets anew under one code page, so loading and converting text happen
  // under the same setting.
  for (const std::uint32_t codePage : {runtime::kCodePageUtf8, std::uint32_t{1252}}) {
    TCodePageScope scope(codePage);
    TClientDataSet fromXml;
    fromXml.SetXMLData(EveryTypeUtf8());
    TClientDataSet fromBinary;
    fromBinary.SetData(fromXml.GetData());
    ExpectSameValues(fromXml, fromBinary);
    // Params are compared here because ExpectSameValues looks at definitions and records only.
    EXPECT_EQ(fromBinary.Params(), fromXml.Params());
    // And back: the binary data written as XML is the XML it came from.
    TClientDataSet again;
    again.SetXMLData(EveryTypeUtf8());
    // Both sides are binary packets, so the comparison is byte for byte. The cursor of fromBinary
    // is at its end by now and that of again is not, so the bytes must not depend on the position.
    EXPECT_EQ(fromBinary.GetData(), again.GetData());
  }
}

TEST(BinaryPacket, KeepsTheExactTypeWhereXmlFormsCoincide) {
  TClientDataSet d;
  d.AddFieldDef("VB", F::ftVarBytes, 8);
  d.AddFieldDef("W", F::ftWideString, 5);
  d.AddFieldDef("BCD", F::ftBCD, 10);
  // AddFieldDef is given no decimals here, so they are set on the definition just added, before
  // CreateDataSet uses it.
  d.FieldDefs().back().Decimals = 3;
  d.CreateDataSet();
  d.Append();
  d.Field(0).SetAsString("ab");
  d.Field(1).SetAsString("xyz");
  d.Field(2).SetAsString("-1.5");
  d.Post();
  TClientDataSet copy;
  copy.SetData(d.GetData());
  EXPECT_EQ(copy.Field(0).DataType(), F::ftVarBytes);
  EXPECT_EQ(copy.Field(1).Size(), 5);
  EXPECT_EQ(copy.Field(2).Def().Decimals, 3);
  // The value has one decimal although the field allows three: the text must not come back padded
  // as -1.500.
  EXPECT_EQ(copy.Field(2).GetAsString(), "-1.5");
  ExpectSameValues(d, copy);
}

TEST(BinaryPacket, ValuesOnlyBinaryPacketsCarrySurviveTheXmlForm) {
  TClientDataSet d;
  d.AddFieldDef("S", F::ftString, 4);
  d.AddFieldDef("F", F::ftFloat);
  d.AddFieldDef("Odd name", F::ftInteger);
  d.AddFieldDef("Odd_name", F::ftInteger);
  d.CreateDataSet();
  d.Append();
  // The explicit length 3 keeps the NUL and the "b"; built from the bare literal, the string would
  // end after "a".
  d.Field(0).SetAsString(std::string("a\0b", 3));
  d.Field(1).SetAsFloat(-0.0);
  d.Post();
  // An attribute name cannot hold a space, so "Odd name" needs a substitute, which here meets the
  // real "Odd_name". CreateDataSet accepts the pair; only writing XML refuses it.
  EXPECT_THROW((void)d.GetXMLData(), XQException) << "two fields would share one attribute";
  d.Close();
  d.FieldDefs().pop_back();
  d.CreateDataSet();
  d.Append();
  d.Field(0).SetAsString(std::string("a\0b", 3));
  d.Field(1).SetAsFloat(-0.0);
  d.Post();
  TClientDataSet copy;
  copy.SetXMLData(d.GetXMLData());
  // Comparing packets catches what comparing values would not: -0.0 == 0.0 is true, but their
  // bytes differ. Column names are part of the packet too, so "Odd name" must come back with its
  // space.
  EXPECT_EQ(copy.GetData(), d.GetData()) << "a NUL byte and the sign of zero survive";
}

TEST(BinaryPacket, SamplePacketsSurviveTheBinaryForm) {
  const std::filesystem::path folder = TAMSORA_PACKET_SAMPLES;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample packets at " << folder;
  TCodePageScope scope(runtime::kCodePageUtf8);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".xml") continue;
    // Names the sample file in each failure, which ExpectSameValues would otherwise report without
    // it.
    SCOPED_TRACE(entry.path().filename().string());
    // Binary mode hands the parser the bytes as stored, with no line-end translation.
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    TClientDataSet xml;
    xml.SetXMLData(content.str());
    TClientDataSet binary;
    binary.SetData(xml.GetData());
    ExpectSameValues(xml, binary);
  }
}

}  // namespace
}  // namespace tamsora::clientdata::test
