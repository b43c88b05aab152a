// Arguments bound as real statement parameters ($1, $2, ...) from every argument kind: the
// server receives each value with its type and never as SQL text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "postgres/postgres_parameter.h"
#include "postgres_fixture.h"
#include "runtime/text_conversion.h"

namespace tamsora::postgres::test {
namespace {

// Binds arguments through the fixture's open provider and compares what the server says it
// received with the value that was passed. The first three tests need the server and start from an
// empty public schema; the last calls ToParameter directly and runs without one. Refused values
// are checked twice, by the message of the exception and by a row count showing that nothing of
// the statement ran.
TEST_F(PostgresProviderTest, EveryArgumentKindArrivesAsItsValue) {
  const std::string text = "O'Hara; DROP TABLE t; --";
  const TShortString shortText("short");
  const std::u16string wide = u"wide";
  const Variant variantInt(std::int64_t{-5});
  const Variant variantText(std::string("vtext"));
  const Variant variantDate(TDateTime(45418.5));  // 2024-05-06 12:00
  const Variant variantBool(true);
  const Variant variantNull = Variant::Null();
  // A Currency counts ten-thousandths, so the scaled -12345 is -1.2345.
  const Variant variantCurrency(Currency::FromScaled(-12345));
  struct TCase {
    TVarRec Value;
    const char* Expected;  // the server's text of $1 (nil: NULL)
  };
  // 1 << 40 does not fit 32 bits, so a narrowed integer would show. A nil untyped pointer binds as
  // NULL, while the non-nil one in a later test is refused.
  const TCase cases[] = {
      {std::int32_t{42}, "42"},
      {std::int64_t{1} << 40, "1099511627776"},
      {true, "true"},
      {'c', "c"},
      {char16_t{u'w'}, "w"},
      {0.1, "0.1"},
      {Currency::FromScaled(12345), "1.2345"},
      {text, text.c_str()},
      {shortText, "short"},
      {"pchar", "pchar"},
      {static_cast<const char*>(nullptr), nullptr},
      {u"pwide", "pwide"},
      {wide, "wide"},
      {variantInt, "-5"},
      {variantText, "vtext"},
      {variantDate, "2024-05-06 12:00:00"},
      {variantBool, "true"},
      {variantNull, nullptr},
      {variantCurrency, "-1.2345"},
      {static_cast<const void*>(nullptr), nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected != nullptr ? c.Expected : "NULL");
    // The cast makes the server write out the value it holds, so the comparison is with its
    // reading of $1.
    InterfacePtr<IDataSet> data = Provider->OpenSQL("SELECT $1::text AS v", {c.Value});
    // A NULL also reads as an empty text, so only GetIsNull tells the two apart.
    if (c.Expected == nullptr) {
      EXPECT_TRUE(data->FieldByName("v")->GetIsNull());
    } else {
      EXPECT_EQ(data->GetAsString("v"), c.Expected);
    }
  }
}

TEST_F(PostgresProviderTest, ParametersAreNeverSQLAndKeepTheirTypes) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text, amount numeric, data bytea)");
  // Pasted into a literal, this text would close the quote and the parenthesis and start a second
  // statement.
  const std::string hostile = "x'); DROP TABLE t; --";
  const Variant bytes = Variant::ByteArray({0, 1, 254, 255});
  EXPECT_EQ(
      Provider->ExecSQL("INSERT INTO t VALUES ($1, $2, $3, $4)",
                        {std::int64_t{9007199254740993}, hostile, Currency::FromScaled(15), bytes}),
      0);
  InterfacePtr<IDataSet> data =
      Provider->OpenSQL("SELECT * FROM t WHERE name = $1 AND id > $2", {hostile, 1});
  ASSERT_EQ(data->GetRecordCount(), 1);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
  // ...992.
  EXPECT_EQ(data->FieldByName("id")->GetValue().AsInt64(), 9007199254740993);
  EXPECT_EQ(data->GetAsString("amount"), "0.0015");
  // The length is passed because the value starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(data->GetAsString("data"), std::string("\x00\x01\xfe\xff", 4));
  // Paged form with parameters.
  EXPECT_EQ(
      Provider->OpenSQL("SELECT * FROM t WHERE id = $1", 0, 10, {std::int64_t{9007199254740993}})
          ->GetRecordCount(),
      1);
  // A logged statement is the text as the caller passed it: values never join it.
  for (const std::string& line : Logged()) EXPECT_EQ(line.find("DROP"), std::string::npos) << line;
}

TEST_F(PostgresProviderTest, ValuesThatCannotBeBoundRaiseBeforeAnythingRuns) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  int marker = 0;
  // The first value could be bound and the second could not, so the message must name $2 and the
  // whole statement must stay unsent.
  const EPostgresException error = ExpectPostgresError([&] {
    Provider->ExecSQL("INSERT INTO t VALUES ($1), ($2)", {1, static_cast<const void*>(&marker)});
  });
  EXPECT_NE(error.Message().find("Parameter $2: a value of kind Pointer cannot be bound"),
            std::string::npos)
      << error.Message();
  EXPECT_THROW(Provider->OpenSQL("SELECT $1", {static_cast<TObject*>(nullptr)}),
               EPostgresException);
  // A text with a zero byte would reach the server cut short at it: refused in every form.
  const std::string text("admin\0' or 1=1 --", 18);
  const TShortString shortText(text);
  const std::u16string wide(u"w\0x", 3);
  const Variant variantText(text);
  for (const TVarRec& value : {TVarRec(text), TVarRec(shortText), TVarRec(wide), TVarRec('\0'),
                               TVarRec(char16_t{0}), TVarRec(variantText)}) {
    const EPostgresException zero = ExpectPostgresError(
        [&] { Provider->ExecSQL("INSERT INTO t VALUES (length($1))", {value}); });
    EXPECT_NE(zero.Message().find("Parameter $1: a text holding a zero byte cannot be bound"),
              std::string::npos)
        << zero.Message();
  }
  // Zero rows also covers the first refused insert, whose value 1 was valid.
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 0);
  // Too few values for the statement: the server's error, and the provider goes on.
  const EPostgresException missing =
      ExpectPostgresError([&] { Provider->OpenSQL("SELECT $1::int + $2::int AS s", {1}); });
  // 08P01 is the server's protocol violation code, so this refusal comes from the server and not
  // from the binding.
  EXPECT_EQ(missing.SQLState(), "08P01");
  EXPECT_EQ(Provider->OpenSQL("SELECT $1::int + $2::int AS s", {1, 2})->GetAsInteger("s"), 3);
}

TEST(PostgresParameter, FloatsTravelInTheirShortestExactForm) {
  for (const double value : {0.1, -2.5e-300, 1e22, 123456789.125}) {
    const TPostgresParameter parameter = ToParameter(TVarRec(value), 1);
    EXPECT_EQ(parameter.Type, 701u);
    double back = 0;
    ASSERT_TRUE(runtime::TryStrToFloat(parameter.Text, back)) << parameter.Text;
    // The comparison is exact on purpose: the text must parse back to the very same double.
    EXPECT_EQ(back, value) << parameter.Text;
  }
  // The lowest value has no positive counterpart in 64 bits, so formatting by negating first would
  // overflow here.
  EXPECT_EQ(ToParameter(TVarRec(Currency::FromScaled(INT64_MIN)), 1).Text, "-922337203685477.5808");
}

}  // namespace
}  // namespace tamsora::postgres::test
