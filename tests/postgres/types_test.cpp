// Column types on a real server: the built-in mapping of the common types to field types and
// storages, 64-bit integers and NULLs kept, bytea bytes, dates read as TDateTime, and a
// configured mapping winning over the built-in one.
#include <gtest/gtest.h>

#include <string>

#include "common/scope_exit.h"
#include "postgres_fixture.h"
#include "runtime/code_page.h"
#include "runtime/text_conversion.h"

namespace tamsora::postgres::test {
namespace {

// One expression to select and what its column must report. Text is left empty for bytea and not
// compared, because a plain C string would end at the leading zero byte.
struct TTypeCase {
  const char* Expression;
  TFieldType FieldType;
  const char* Text;  // GetAsString of the value
};

TEST_F(PostgresProviderTest, CommonTypesMapToTheirFieldTypesAndKeepTheirValues) {
  // The minus sign needs its parentheses, since :: binds tighter and 2147483648 alone does not fit
  // int4. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating
  // point would show; the long numeric does the same for its digits. The char(4) value comes back
  // padded to four characters.
  const TTypeCase cases[] = {
      {"12::int2", TFieldType::ftSmallInt, "12"},
      {"(-2147483648)::int4", TFieldType::ftInteger, "-2147483648"},
      {"9007199254740993::int8", TFieldType::ftLargeInt, "9007199254740993"},
      {"0.5::float4", TFieldType::ftFloat, "0.5"},
      {"1e300::float8", TFieldType::ftFloat, "1E300"},
      {"12345678901234567890.125::numeric", TFieldType::ftNumeric, "12345678901234567890.125"},
      {"'plain'::text", TFieldType::ftString, "plain"},
      {"'var'::varchar(10)", TFieldType::ftString, "var"},
      {"'ab'::char(4)", TFieldType::ftFixedChar, "ab  "},
      {"true", TFieldType::ftBit, "1"},
      {"'2024-05-06'::date", TFieldType::ftDataTime, "2024-05-06"},
      {"'07:08:09'::time", TFieldType::ftDataTime, "07:08:09"},
      {"'2024-05-06 07:08:09.5'::timestamp", TFieldType::ftTimestamp, "2024-05-06 07:08:09.5"},
      {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", TFieldType::ftGuid,
       "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"'{\"a\": 1}'::jsonb", TFieldType::ftText, "{\"a\": 1}"},
      {"'\\x00ff41'::bytea", TFieldType::ftVarBinary, ""},
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    InterfacePtr<IDataSet> data =
        Provider->OpenSQL(std::string("SELECT ") + c.Expression + " AS v");
    InterfacePtr<IField> field = data->FieldByName("v");
    EXPECT_EQ(field->GetDataType(), c.FieldType);
    EXPECT_FALSE(field->GetIsNull());
    if (c.FieldType != TFieldType::ftVarBinary) {
      EXPECT_EQ(field->GetAsString(), c.Text);
    } else {
      // The explicit length 3 keeps the leading zero byte. The literal is split because "A" is a
      // hexadecimal digit and would otherwise be read as part of the \xff escape.
      EXPECT_EQ(field->GetAsString(), std::string("\0\xff"
                                                  "A",
                                                  3));
    }
  }
}

TEST_F(PostgresProviderTest, LargeIntegersKeepAll64BitsAndNullsStayNull) {
  Provider->ExecSQL("CREATE TABLE t (i int8, f float8, s text, b bytea, d date, ok bool)");
  Provider->ExecSQL(
      "INSERT INTO t VALUES (4294967297, 1.25, 'x', '\\x0102', '2000-01-01', true), "
      "(NULL, NULL, NULL, NULL, NULL, NULL)");
  // NULLS LAST fixes the order: the filled record comes first and the all-NULL record second.
  InterfacePtr<IDataSet> data = Provider->OpenSQL("SELECT * FROM t ORDER BY i NULLS LAST");
  InterfacePtr<IField> i = data->FieldByName("i");
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. That makes a cut value easy to tell from the
  // full one.
  EXPECT_EQ(i->GetValue().AsInt64(), 4294967297) << "not cut to its low 32 bits";
  EXPECT_EQ(i->GetAsString(), "4294967297");
  EXPECT_EQ(i->GetAsInteger(), 1) << "the 32-bit reader gives the low 32 bits";
  EXPECT_EQ(data->GetAsString("b"), std::string("\x01\x02", 2));
  EXPECT_EQ(data->GetAsInteger("ok"), 1);
  data->Next();
  // A NULL reads as the empty value of whichever type is asked for, so only GetIsNull or the
  // Variant can tell it from a real 0 or an empty text.
  for (const char* name : {"i", "f", "s", "b", "d", "ok"}) {
    SCOPED_TRACE(name);
    InterfacePtr<IField> field = data->FieldByName(name);
    EXPECT_TRUE(field->GetIsNull());
    EXPECT_TRUE(field->GetValue().IsNull());
    EXPECT_EQ(field->GetAsString(), "");
    EXPECT_EQ(field->GetAsInteger(), 0);
    EXPECT_EQ(field->GetAsStream()->Size(), 0);
  }
  // Writing a NULL cell replaces the NULL; writing Null makes it NULL again.
  data->FieldByName("s")->SetAsString("filled");
  EXPECT_FALSE(data->FieldByName("s")->GetIsNull());
  EXPECT_EQ(data->GetAsString("s"), "filled");
  // Writing an empty text would not do here: Null has to be written as a Variant to bring the NULL
  // state back.
  data->FieldByName("s")->SetValue(Variant::Null());
  EXPECT_TRUE(data->FieldByName("s")->GetIsNull());
  // The first record was not touched by writes to the second.
  data->First();
  EXPECT_EQ(data->GetAsString("s"), "x");
}

TEST_F(PostgresProviderTest, DatesAndTimesReadAsTDateTime) {
  InterfacePtr<IDataSet> data = Provider->OpenSQL(
      "SELECT '1899-12-31'::date AS d, '2024-05-06 12:00:00+00'::timestamptz AS tz, "
      "'18:00'::time AS t");
  // TDateTime counts days from 1899-12-30, so the day after it is 1.0.
  EXPECT_DOUBLE_EQ(data->GetAsDateTime("d").Days, 1.0);
  double expected = 0;
  ASSERT_TRUE(runtime::TryEncodeDate(2024, 5, 6, expected));
  // The literal is noon in UTC, which adds half a day to the date. The text is printed on failure
  // because a shift by the session's time zone would be visible in it.
  EXPECT_DOUBLE_EQ(data->GetAsDateTime("tz").Days, expected + 0.5) << data->GetAsString("tz");
  // A time alone has no day part: 18 of 24 hours is 0.75.
  EXPECT_DOUBLE_EQ(data->GetAsDateTime("t").Days, 0.75);
}

TEST_F(PostgresProviderTest, TextsTravelConvertedUnderAnEightBitCodePage) {
  const std::uint32_t previous = runtime::AnsiCodePage();
  runtime::SetAnsiCodePage(1252);
  // The code page is shared by the whole process, so it is put back on every way out of the test,
  // an exception included.
  const common::TScopeExit restore([previous] { runtime::SetAnsiCodePage(previous); });
  // The literal is split before "e" because it is a hexadecimal digit and would extend the \xdf
  // escape.
  const std::string word =
      "Gr\xfc\xdf"
      "e";  // in code page 1252
  // The word travels twice, inside the statement text and as a parameter. The column "same" is 1
  // only if both ways convert it to the same characters.
  InterfacePtr<IDataSet> data =
      Provider->OpenSQL("SELECT '" + word + "' AS t, $1::text AS p, $1 = '" + word +
                            "' AS same, length($1) AS n, '\\x01'::bytea AS b",
                        {word});
  EXPECT_EQ(data->GetAsString("t"), word);
  EXPECT_EQ(data->GetAsString("p"), word);
  EXPECT_EQ(data->GetAsInteger("same"), 1);
  // In UTF-8 the two accented letters take two bytes each, so three plain letters plus four bytes
  // make the seven that an unconverted count would give.
  EXPECT_EQ(data->GetAsInteger("n"), 5) << "five characters on the server, not seven bytes";
  EXPECT_EQ(data->GetAsString("b"), "\x01");
}

TEST_F(PostgresProviderTest, ConfiguredTypeMappingWinsOverTheBuiltInOne) {
  Provider->ExecSQL("CREATE DOMAIN price AS numeric(12, 2)");
  Provider->ExecSQL("CREATE TYPE mood AS ENUM ('calm', 'busy')");
  InterfacePtr<IDataSet> before =
      Provider->OpenSQL("SELECT 7::int4 AS n, 3.25::numeric(12,2)::price AS p, 'busy'::mood AS m");
  EXPECT_EQ(before->FieldByName("n")->GetDataType(), TFieldType::ftInteger);
  EXPECT_EQ(before->FieldByName("p")->GetDataType(), TFieldType::ftNumeric)
      << "a domain arrives as its base type";
  EXPECT_EQ(before->FieldByName("m")->GetDataType(), TFieldType::ftString)
      << "a type of its own, unconfigured, reads as text";
  EXPECT_EQ(before->GetAsString("m"), "busy");

  // Entries added while the provider is open apply to the next OpenSQL.
  TPostgresDataTypeItem* wide = P().GetDataTypes()->AddItem();
  // The name still matches int4, so blanks around it and its case are ignored.
  wide->TypeName = " INT4 ";
  wide->FieldType = TFieldType::ftLargeInt;
  TPostgresDataTypeItem* money = P().GetDataTypes()->AddItem();
  money->TypeName = "numeric";
  money->FieldType = TFieldType::ftMoney;
  InterfacePtr<IDataSet> after = Provider->OpenSQL("SELECT 7::int4 AS n, 3.25::numeric AS p");
  EXPECT_EQ(after->FieldByName("n")->GetDataType(), TFieldType::ftLargeInt);
  // The size follows the configured field type: 8 bytes, although the server's int4 has 4.
  EXPECT_EQ(after->FieldByName("n")->GetDataSize(), 8);
  EXPECT_EQ(after->FieldByName("p")->GetDataType(), TFieldType::ftMoney);
  // Currency is stored in ten-thousandths, so 3.25 is 32500.
  EXPECT_EQ(after->FieldByName("p")->GetAsCurrency(), Currency::FromScaled(32500));
}

}  // namespace
}  // namespace tamsora::postgres::test
