// Malformed and hostile packets: each fails with an XQException that says what is wrong and
// where, and the dataset that tried to load it stays exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "clientdata/client_data_set.h"
#include "packet_samples.h"
#include "tamsora/exceptions.h"
#include "tamsora/packet_limits.h"

namespace tamsora::clientdata::test {
namespace {

// With this header and these fixed tags the first FIELD starts at offset 84 and, when kIntField
// (36 characters) is the only field, the first row at 158. The offsets spelled out in the cases
// rest on these numbers, so a change to this text shifts them.
std::string Packet(const std::string& fields, const std::string& rows) {
  return std::string(kAnsiHeader) + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
         "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}
const std::string kIntField = "<FIELD attrname=\"a\" fieldtype=\"i2\"/>";

// A dataset with data, whose packet must not change when a load fails.
class HostilePacketTest : public ::testing::Test {
 protected:
  // The code page is set before the load, so loading and the later comparisons convert alike. Next
  // leaves the first record, so that a failed load which rewound the dataset would show in RecNo.
  void SetUp() override {
    Guard = std::make_unique<TCodePageScope>(runtime::kCodePageUtf8);
    D.SetXMLData(EveryTypeUtf8());
    D.Next();
    Before = D.GetXMLData();
  }
  // The message of the XQException that loading input raises ("" when it loads).
  std::string XmlError(const std::string& input) {
    // Each refusal also checks that D kept its contents. A load that succeeds replaces them, and
    // Before no longer describes D; an input expected to load must therefore come last in its
    // test.
    try {
      D.SetXMLData(input);
    } catch (const XQException& error) {
      ExpectUnchanged();
      return error.what();
    }
    return "";
  }
  std::string BinaryError(const std::vector<std::uint8_t>& input) {
    try {
      D.SetData(input);
    } catch (const XQException& error) {
      ExpectUnchanged();
      return error.what();
    }
    return "";
  }
  void ExpectUnchanged() {
    EXPECT_EQ(D.RecNo(), 2);
    EXPECT_EQ(D.GetXMLData(), Before);
  }
  // Declared before D and so destroyed after it: the code page stays in force for the whole life
  // of the loaded data.
  std::unique_ptr<TCodePageScope> Guard;
  TClientDataSet D;
  std::string Before;
};

TEST_F(HostilePacketTest, MalformedXmlNamesWhatAndWhere) {
  struct Case {
    const char* What;
    std::string Input;
    std::string Message;
  };
  // The message has to name the outermost of the 5000 elements: the row starts at 158, its start
  // tag is 11 long, and one more skips the opening bracket, which gives 170.
  const std::string deep = [] {
    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "<x>";
    for (int i = 0; i < 5000; ++i) nested += "</x>";
    return nested;
  }();
  // One dataset field with 40 more inside it makes 41 open levels, hence 41 closing pairs.
  std::string deepFields = "<FIELD attrname=\"n\" fieldtype=\"nested\"><FIELDS>";
  for (int i = 0; i < 40; ++i) deepFields += "<FIELD attrname=\"n\" fieldtype=\"nested\"><FIELDS>";
  deepFields += "<FIELD attrname=\"x\" fieldtype=\"i4\"/>";
  for (int i = 0; i < 41; ++i) deepFields += "</FIELDS></FIELD>";
  // Element offsets point at the name, one past the opening bracket, so FOO is at 1 and the first
  // FIELD at 85. An end tag is two past: the wrong METADATA end tag starts at 30 and is reported
  // at 32. The bad values lie just outside what their types allow: 40000 exceeds the 32767 of i2,
  // 20241301 has month 13, abc is not a multiple of four characters, and 1114112 is one past the
  // last Unicode code point.
  const Case cases[] = {
      {"truncated", "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>",
       "XML data packet: malformed XML (Start-end tags mismatch) at offset 43"},
      {"wrong nesting", "<DATAPACKET><METADATA><FIELDS></METADATA></FIELDS></DATAPACKET>",
       "XML data packet: malformed XML (Start-end tags mismatch) at offset 32"},
      {"not a packet", "<FOO/>",
       "XML data packet: the root element is <FOO>, not <DATAPACKET> at offset 1"},
      {"unknown type", Packet("<FIELD attrname=\"a\" fieldtype=\"blob42\"/>", ""),
       "XML data packet: unknown field type \"blob42\" of field \"a\" at offset 85"},
      {"element out of place", Packet(kIntField, "<FIELD/>"),
       "XML data packet: unexpected element <FIELD> where <ROW> rows belong at offset 159"},
      {"thousands deep", Packet(kIntField, "<ROW a=\"1\">" + deep + "</ROW>"),
       "XML data packet: unexpected element <x> in a row at offset 170"},
      {"nested datasets too deep", Packet(deepFields, ""),
       "XML data packet: nested datasets deeper than 16"},
      {"entity expansion",
       "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
           Packet("<FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"9\"/>",
                  "<ROW a=\"&b;&b;\"/>"),
       "XML data packet: invalid value \"&b;&b;\" for field \"a\""},
      {"number with junk", Packet(kIntField, "<ROW a=\"12x\"/>"),
       "XML data packet: invalid value \"12x\" for field \"a\" at offset 159"},
      {"out of range", Packet(kIntField, "<ROW a=\"40000\"/>"),
       "XML data packet: invalid value \"40000\" for field \"a\" at offset 159"},
      {"bad date", Packet("<FIELD attrname=\"a\" fieldtype=\"date\"/>", "<ROW a=\"20241301\"/>"),
       "XML data packet: invalid value \"20241301\" for field \"a\""},
      {"bad base64", Packet("<FIELD attrname=\"a\" fieldtype=\"bin.hex\"/>", "<ROW a=\"abc\"/>"),
       "XML data packet: invalid value \"abc\" for field \"a\""},
      {"bad reference",
       Packet("<FIELD attrname=\"a\" fieldtype=\"string.uni\"/>", "<ROW a=\"&#1114112;\"/>"),
       "XML data packet: invalid value \"&#1114112;\" for field \"a\""},
      {"bad RowState", Packet(kIntField, "<ROW RowState=\"300\"/>"),
       "XML data packet: invalid RowState"},
      {"duplicate field", Packet(kIntField + kIntField, ""),
       "XML data packet: duplicate field \"a\""},
      {"RowState as a field name", Packet("<FIELD attrname=\"RowState\" fieldtype=\"i4\"/>", ""),
       "XML data packet: a field may not be named RowState"},
  };
  for (const Case& c : cases) {
    const std::string message = XmlError(c.Input);
    // Compared as a prefix, because several expected messages stop before the offset. An input
    // that loads gives an empty message and fails here.
    EXPECT_TRUE(message.starts_with(c.Message)) << c.What << ": " << message;
  }
}

// The structure of a packet holds elements and attributes only: text anywhere in it is damage
// (a row whose "<" was lost is text), refused with its offset instead of skipped.
TEST_F(HostilePacketTest, StrayTextAnywhereInTheStructureIsRefusedWithItsOffset) {
  struct Case {
    const char* What;
    std::string Input;
    std::string Text;  // the stray text, found once in Input
    std::string Parent;
  };
  const std::string row = "<ROW a=\"1\"/>";
  const std::string packet = Packet(kIntField, row);
  const auto withText = [&](const std::string& before, const std::string& text) {
    std::string input = packet;
    return input.insert(input.find(before), text);
  };
  const Case cases[] = {
      {"a row without its <", Packet(kIntField, row + "=ROW a=\"2\"/>" + row), "=ROW a=\"2\"/>",
       "ROWDATA"},
      {"text in a row", Packet(kIntField, "<ROW a=\"1\">junk</ROW>"), "junk", "ROW"},
      {"a row in CDATA", Packet(kIntField, row + "<![CDATA[<ROW a=\"2\"/>]]>"), "<ROW a=\"2\"/>",
       "ROWDATA"},
      {"text in FIELDS", Packet(kIntField + "junk", row), "junk", "FIELDS"},
      {"text in a FIELD", Packet("<FIELD attrname=\"a\" fieldtype=\"i2\">junk</FIELD>", row),
       "junk", "FIELD"},
      {"text in METADATA", withText("<PARAMS/>", "junk"), "junk", "METADATA"},
      {"text in DATAPACKET", withText("<ROWDATA>", "junk"), "junk", "DATAPACKET"},
      {"text in PARAMS",
       [&] {
         std::string input = packet;
         return input.replace(input.find("<PARAMS/>"), 9, "<PARAMS>junk</PARAMS>");
       }(),
       "junk", "PARAMS"},
      {"text in a PARAM",
       [&] {
         std::string input = packet;
         return input.replace(input.find("<PARAMS/>"), 9,
                              "<PARAMS><PARAM Name=\"p\">junk</PARAM></PARAMS>");
       }(),
       "junk", "PARAM"},
  };
  for (const Case& c : cases) {
    // The expected offset comes from searching for Text, so a second occurrence could make it
    // point to the wrong place. The row in CDATA therefore has a value of 2 where the proper rows
    // have 1.
    ASSERT_EQ(c.Input.find(c.Text), c.Input.rfind(c.Text)) << c.What;
    // Unlike an element offset, this one is the position of the first character of the text
    // itself. For CDATA that is the content, after the opening marker.
    const std::string expected = "XML data packet: stray text \"" + c.Text + "\" in <" + c.Parent +
                                 "> at offset " + std::to_string(c.Input.find(c.Text));
    EXPECT_EQ(XmlError(c.Input), expected) << c.What;
  }
  // Blanks between elements, comments and processing instructions are no text.
  EXPECT_EQ(XmlError(Packet(kIntField + "\r\n ", row + "\n\t<!-- x --><?pi y?>" + row)), "");
}

TEST_F(HostilePacketTest, AnAttributeValueOverTheLimitIsRefused) {
  // One byte over the limit: kMaxValueBytes is 67108864, and the message has to name 67108865.
  const std::string huge(kMaxValueBytes + 1, 'x');
  const std::string message =
      XmlError(Packet("<FIELD attrname=\"a\" fieldtype=\"string\"/>", "<ROW a=\"" + huge + "\"/>"));
  EXPECT_TRUE(message.starts_with("XML data packet: value of a is 67108865 bytes, over the limit"))
      << message;
}

TEST_F(HostilePacketTest, EveryTruncationOfABinaryPacketFailsCleanly) {
  const std::vector<std::uint8_t> packet = D.GetData();
  // Runs from the empty prefix to the packet without its last byte. None may load, and BinaryError
  // compares D with Before after each refusal.
  for (std::size_t length = 0; length < packet.size(); ++length) {
    const std::string message = BinaryError(std::vector<std::uint8_t>(
        packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length)));
    ASSERT_TRUE(message.starts_with("Binary data packet: ")) << length << ": " << message;
    ASSERT_NE(message.find("offset"), std::string::npos) << message;
  }
}

TEST_F(HostilePacketTest, EveryFlippedBitEitherLoadsOrFailsCleanly) {
  const std::vector<std::uint8_t> packet = D.GetData();
  int refused = 0;
  for (std::size_t offset = 0; offset < packet.size(); ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<std::uint8_t> damaged = packet;
      damaged[offset] = static_cast<std::uint8_t>(damaged[offset] ^ (1U << bit));
      // A new dataset for each flip, since a damaged packet may load and would leave its data
      // behind for the next round.
      TClientDataSet fresh;
      // GetData belongs in the try: if it raised XQException after a successful load, the dataset
      // would still be active and the check in the handler would fail. So whatever loads must also
      // be writable. An exception of another type is not caught and fails the test.
      try {
        fresh.SetData(damaged);
        (void)fresh.GetData();
      } catch (const XQException&) {
        ++refused;
        EXPECT_FALSE(fresh.Active()) << "a failed load leaves no half-loaded dataset";
      }
    }
  }
  // Without this, a reader that accepted every flip would pass.
  EXPECT_GT(refused, 0);
}

TEST_F(HostilePacketTest, BinaryLengthsPointingOutsideThePacketAreRefused) {
  TClientDataSet small;
  small.AddFieldDef("s", TFieldType::ftString, 4);
  small.CreateDataSet();
  small.Append();
  small.Field(0).SetAsString("abcd");
  small.Post();
  std::vector<std::uint8_t> packet = small.GetData();
  // The only value ends the packet with 4 bytes of length and 4 of text, so its length starts 8
  // bytes before the end.
  const std::size_t length = packet.size() - 8;  // the value's UInt32 length before "abcd"
  struct Case {
    std::uint32_t Length;
    const char* Message;
  };
  // 5 is one more than the bytes that remain. 0xFFFFFFF0 passes the end as well, but the limit has
  // to be the error reported, so it must be checked first.
  const Case cases[] = {
      {5, "Binary data packet: value of 5 bytes passes the end of the data at offset"},
      {0xFFFFFFF0U, "Binary data packet: value of 4294967280 bytes is over the limit of 67108864"},
  };
  for (const Case& c : cases) {
    std::memcpy(packet.data() + length, &c.Length, 4);
    const std::string message = BinaryError(packet);
    EXPECT_TRUE(message.starts_with(c.Message)) << message;
  }
  std::vector<std::uint8_t> wrongMagic = small.GetData();
  wrongMagic[0] = 0;
  EXPECT_EQ(BinaryError(wrongMagic),
            "Binary data packet: not a data packet (wrong magic number) at offset 0");
  // Only the row count, 4 bytes at offset 14, is changed. It has to be refused by comparison with
  // the data that follows it.
  std::vector<std::uint8_t> manyRows = small.GetData();
  const std::uint32_t rows = 0x7FFFFFFF;
  std::memcpy(manyRows.data() + 14, &rows, 4);
  EXPECT_TRUE(BinaryError(manyRows).starts_with(
      "Binary data packet: a row count of 2147483647 beyond the data"));
}

TEST_F(HostilePacketTest, AByteArrayIsTheOnlyBinaryPacket) {
  EXPECT_EQ(BinaryError({}),
            "Binary data packet: magic of 4 bytes passes the end of the data at offset 0");
}

}  // namespace
}  // namespace tamsora::clientdata::test
