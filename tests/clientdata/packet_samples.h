// Shared by the packet tests: the canonical packet that holds every field type with an XML
// form (with NULLs, escapes, surrogate pairs, nested rows and parameters), and the guard that
// sets the module's code page for a test's lifetime. Serves one thread.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/code_page.h"
#include "sqlite/code_page_scope.h"

namespace tamsora::clientdata::test {

// The code-page guard of the SQLite tests serves these tests too.
using sqlite::test::TCodePageScope;

// The metadata and rows of the every-type packet, after the header and its two spaces.
inline std::string EveryTypeBody(const std::string& accent) {
  // The accent arrives as raw bytes and is spliced into attribute S of the first row; the rest of
  // the body is ASCII, so one text serves both encodings. Other characters are numeric references
  // to UTF-16 units: &#55357;&#56832; is D83D DE00, the surrogate pair of U+1F600. The first row
  // gives several integers at the edge of their range, such as I2 at -32768 and I8 at the 64-bit
  // minimum. The second row leaves most attributes out to spell NULL, while S="" spells an empty
  // string. Tests compare this text byte for byte, so attribute order and spacing are part of it.
  return std::string(
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
             "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"20\"/>"
             "<FIELD attrname=\"FC\" fieldtype=\"string\" SUBTYPE=\"FixedChar\" WIDTH=\"5\"/>"
             "<FIELD attrname=\"G\" fieldtype=\"string\" SUBTYPE=\"Guid\" WIDTH=\"38\"/>"
             "<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
             "<FIELD attrname=\"I2\" fieldtype=\"i2\"/>"
             "<FIELD attrname=\"I4\" fieldtype=\"i4\"/>"
             "<FIELD attrname=\"U2\" fieldtype=\"ui2\"/>"
             "<FIELD attrname=\"I8\" fieldtype=\"i8\"/>"
             "<FIELD attrname=\"ID\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
             "<FIELD attrname=\"B\" fieldtype=\"boolean\"/>"
             "<FIELD attrname=\"F\" fieldtype=\"r8\"/>"
             "<FIELD attrname=\"M\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
             "<FIELD attrname=\"BCD\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"
             "<FIELD attrname=\"FMT\" fieldtype=\"fixedFMT\" DECIMALS=\"4\" WIDTH=\"19\"/>"
             "<FIELD attrname=\"D\" fieldtype=\"date\"/>"
             "<FIELD attrname=\"T\" fieldtype=\"time\"/>"
             "<FIELD attrname=\"DT\" fieldtype=\"dateTime\"/>"
             "<FIELD attrname=\"TS\" fieldtype=\"SQLdateTime\"/>"
             "<FIELD attrname=\"BY\" fieldtype=\"bin.hex\" WIDTH=\"4\"/>"
             "<FIELD attrname=\"BL\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
             "<FIELD attrname=\"ME\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"30\"/>"
             "<FIELD attrname=\"GR\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>"
             "<FIELD attrname=\"FM\" fieldtype=\"bin.hex\" SUBTYPE=\"Formatted\"/>"
             "<FIELD attrname=\"OL\" fieldtype=\"bin.hex\" SUBTYPE=\"Ole\"/>"
             "<FIELD attrname=\"DO\" fieldtype=\"bin.hex\" SUBTYPE=\"dBASEOle\"/>"
             "<FIELD attrname=\"TB\" fieldtype=\"bin.hex\" SUBTYPE=\"TypedBinary\"/>"
             "<FIELD attrname=\"HB\" fieldtype=\"bin.hex\" SUBTYPE=\"HBinary\"/>"
             "<FIELD attrname=\"HM\" fieldtype=\"bin.hex\" SUBTYPE=\"HMemo\"/>"
             "<FIELD fieldname=\"Unit Price\" attrname=\"Unit_Price\" fieldtype=\"r8\" "
             "required=\"true\"><PARAM Name=\"ORIGIN\" Value=\"T.PRICE\" Roundtrip=\"True\"/>"
             "</FIELD>"
             "<FIELD attrname=\"Lines\" fieldtype=\"nested\"><FIELDS>"
             "<FIELD attrname=\"No\" fieldtype=\"i4\"/>"
             "<FIELD attrname=\"Txt\" fieldtype=\"string\" WIDTH=\"10\"/>"
             "</FIELDS><PARAMS/></FIELD>"
             "<FIELD attrname=\"Ref\" fieldtype=\"nested\" SUBTYPE=\"Reference\"><FIELDS>"
             "<FIELD attrname=\"K\" fieldtype=\"i4\" hidden=\"true\" linkfield=\"true\"/>"
             "</FIELDS><PARAMS/></FIELD>"
             "</FIELDS><PARAMS LCID=\"1033\" CHANGE_LOG=\"1 0 4\">"
             "<PARAM Name=\"X\" Value=\"1\" Type=\"i4\" Roundtrip=\"True\"/></PARAMS></METADATA>"
             "<ROWDATA>"
             "<ROW RowState=\"4\" S=\"a&amp;b&lt;&gt;&quot;&apos;&#013;&#010;&#009;&#092;") +
         accent +
         "\" FC=\"ab\" G=\"{12345678-1234-1234-1234-123456789012}\" "
         "W=\"Caf&#233; &#55357;&#56832;\" I2=\"-32768\" I4=\"2147483647\" U2=\"65535\" "
         "I8=\"-9223372036854775808\" ID=\"1\" B=\"TRUE\" F=\"0.125\" M=\"12.3456\" "
         "BCD=\"-12.50\" FMT=\"0.0001\" D=\"20240229\" T=\"13:05:07250\" "
         "DT=\"20240229T13:05:07250\" TS=\"20240301\" BY=\"AAEC/w==\" BL=\"AAECAwQ=\" "
         "ME=\"line 1&#013;&#010;line 2\" GR=\"R0lG\" FM=\"e1xydGY=\" OL=\"AQ==\" DO=\"Ag==\" "
         "TB=\"Aw==\" HB=\"BA==\" HM=\"BQ==\" Unit_Price=\"1E20\">"
         "<Lines><ROWLines No=\"1\" Txt=\"x\"/><ROWLines No=\"2\"/></Lines><Ref></Ref></ROW>"
         "<ROW S=\"\" B=\"FALSE\" F=\"-1.5E-7\" DT=\"18991229T06:00:00000\">"
         "<Lines></Lines><Ref><ROWRef K=\"5\"/></Ref></ROW>"
         "</ROWDATA></DATAPACKET>";
}

// The two trailing spaces belong to the canonical form and stand between the declaration and
// DATAPACKET. The packet that starts with this header must come back with it under code page 1252
// as well, so the declared encoding, not the module's code page, decides the written form.
inline constexpr const char* kUtf8Header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  ";
// Names no encoding. It parts from kUtf8Header right after the version, where one goes on with
// encoding and the other with standalone, so a starts_with check on this constant is enough to
// tell which form was written.
inline constexpr const char* kAnsiHeader = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

// The packet in UTF-8 form (é as UTF-8) and in ANSI form (é as the byte 0xE9 of code page
// 1252).
inline std::string EveryTypeUtf8() { return kUtf8Header + EveryTypeBody("\xC3\xA9"); }
// The byte 0xE9 opens a three-byte sequence in UTF-8, but a quote follows it here, so this packet
// is not valid UTF-8. Load it under a scope that sets code page 1252, as the round-trip test does;
// the accent has no meaning as text under the UTF-8 code page.
inline std::string EveryTypeAnsi() { return kAnsiHeader + EveryTypeBody("\xE9"); }

}  // namespace tamsora::clientdata::test
