/*
 * Runs statements on an open provider and checks what comes back: field types, cell values, nulls,
 * paging, text conversion, and the errors with their log lines. A column's declared type is looked
 * up in the provider's type mapping when the query runs, so tests that need numbers or blobs call
 * MapStandardTypes first; without it the values arrive as text. A result is a copy in memory with
 * a current record: fields follow that record, and writing to them leaves the database unchanged.
 * Tests that compare the whole log clear it first, since the fixture's opening and the setup
 * statements are recorded too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/code_page.h"
#include "sqlite/code_page_scope.h"
#include "sqlite/provider_fixture.h"
#include "sqlite/sqlite_data_set.h"
#include "sqlite/sqlite_data_types.h"
#include "sqlite/statement_text.h"
#include "support/test_support.h"
#include "tamsora/sqlite_exception.h"
#include "tamsora/stream.h"

namespace tamsora::sqlite::test {
namespace {

using Lines = std::vector<std::string>;
using tamsora::test::ThrowsWithMessage;
using tamsora::test::ThrowsWithPrefix;

class QueryTest : public ProviderTest {
 protected:
  // The base class creates the provider and its log, so it has to run first. Opening here leaves
  // an Open line in the log before the test body starts.
  void SetUp() override {
    ProviderTest::SetUp();
    Provider->SetActive(true);
  }

  // INTEGER, REAL, TEXT and BLOB mapped to their storage classes.
  void MapStandardTypes() {
    // The order matters as well as the names: a column whose declared type matches no item takes
    // the field type of the first text item, here TEXT.
    MapTypes({{"INTEGER", TSQLiteDataType::stInteger, TFieldType::ftInteger},
              {"REAL", TSQLiteDataType::stFloat, TFieldType::ftFloat},
              {"TEXT", TSQLiteDataType::stText, TFieldType::ftString},
              {"BLOB", TSQLiteDataType::stBlob, TFieldType::ftBinary}});
  }

  // The cast is to a reference, so a field of another class throws std::bad_cast and fails the
  // test instead of yielding a wrong code.
  std::int32_t StorageCode(const InterfacePtr<IField>& field) {
    return static_cast<std::int32_t>(dynamic_cast<TDataField&>(*field->GetObject()).Storage());
  }
};

TEST_F(QueryTest, ReadsEveryRowWithFieldsMappedFromTheDeclaredTypes) {
  MapStandardTypes();
  // The last column is declared int and not integer on purpose: the mapping has no item of that
  // name, so it takes the fallback path.
  Provider->ExecSQL("create table t (id integer, name text, price real, data blob, other int)");
  Provider->ExecSQL("insert into t values (1, 'one', 1.5, x'0102', 42), (2, 'two', 2.5, x'', 43)");
  InterfacePtr<IDataSet> result = Provider->OpenSQL("  select * from t order by id \r\n");
  ASSERT_EQ(result->GetFieldCount(), 5);
  EXPECT_EQ(result->GetRecordCount(), 2);
  // Storage codes by column: 1 integer, 3 text, 2 float, 4 blob, and 3 again for the unmatched int
  // column.
  const std::vector<std::int32_t> codes = {1, 3, 2, 4, 3};
  const std::vector<TFieldType> types = {TFieldType::ftInteger, TFieldType::ftString,
                                         TFieldType::ftFloat, TFieldType::ftBinary,
                                         TFieldType::ftInteger};
  for (std::int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(StorageCode(result->GetField(i)), codes[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(result->GetField(i)->GetFieldNo(), i);
  }
  // INT matches no item by name: the first text item's field type, read as text.
  EXPECT_EQ(result->GetField(4)->GetDataType(), TFieldType::ftString);
  EXPECT_EQ(result->GetField(0)->GetDataType(), types[0]);
  // The reported size is 4, although the cell keeps the full 64-bit value.
  EXPECT_EQ(result->GetField(0)->GetDataSize(), 4);
  EXPECT_EQ(result->GetField(1)->GetFieldName(), "name");
  result->First();
  EXPECT_EQ(result->GetAsInteger("id"), 1);
  EXPECT_EQ(result->GetAsString("name"), "one");
  EXPECT_DOUBLE_EQ(result->GetAsFloat("price"), 1.5);
  EXPECT_EQ(result->GetAsStream("data")->Size(), 2);
  EXPECT_EQ(result->GetAsString("other"), "42");
  result->Next();
  EXPECT_EQ(result->GetAsString("name"), "two");
  EXPECT_EQ(result->GetAsStream("data")->Size(), 0);
  // The log receives the statement exactly as it was passed in, blanks and line ends included.
  EXPECT_EQ(Logged().back(), "SQL   select * from t order by id \r\n");
}

TEST_F(QueryTest, EmptyMappingReadsEverythingAsText) {
  // The argument 7 has no parameter to go to and does not affect the result.
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select 42 as n, 1.5 as f", {7});
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(StorageCode(result->GetField(i)), 3);
    EXPECT_EQ(result->GetField(i)->GetDataType(), TFieldType::ftString);
    // 200 is what a text field reports here whatever it holds; the value of the first column is
    // just two characters long.
    EXPECT_EQ(result->GetField(i)->GetDataSize(), 200);
  }
  EXPECT_EQ(result->GetAsString("n"), "42");
  EXPECT_EQ(result->GetAsString("f"), "1.5");
}

TEST_F(QueryTest, NullsArriveAsTheEmptyValueOfEachStorageCode) {
  MapStandardTypes();
  Provider->ExecSQL("create table t (i integer, r real, s text, b blob)");
  Provider->ExecSQL("insert into t values (null, null, null, null)");
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select * from t");
  result->First();
  EXPECT_EQ(result->GetAsInteger("i"), 0);
  EXPECT_EQ(result->GetAsFloat("r"), 0.0);
  EXPECT_EQ(result->GetAsString("s"), "");
  EXPECT_EQ(result->GetAsStream("b")->Size(), 0);
  // The values exist: the NULL text is an empty text (not the absent one, whose value is Null)
  // and the NULL blob an empty blob.
  EXPECT_EQ(result->GetFieldValue("s"), Variant(std::string()));
  // Goes below the field interface to the stored cells. Columns count from zero, so 2 is s and 3
  // is b, and row 0 is the only row.
  auto& dataSet = dynamic_cast<TSQLiteDataSet&>(*result->GetObject());
  EXPECT_NE(dataSet.CurrentValue(2).Value.Bytes, nullptr);
  EXPECT_TRUE(dataSet.Table().Bytes(2, 0).empty());
  EXPECT_TRUE(dataSet.Table().Bytes(3, 0).empty());
}

TEST_F(QueryTest, GetIsNullTellsAnSqlNullFromAZeroOrEmptyValueOfEveryStorageCode) {
  MapStandardTypes();
  Provider->ExecSQL("create table t (i integer, r real, s text, b blob)");
  Provider->ExecSQL("insert into t values (null, null, null, null), (0, 0.0, '', x'')");
  // Ordering by rowid puts the row of nulls first and the row of zero and empty values second,
  // which the First and Next calls below depend on.
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select * from t order by rowid");
  for (const char* name : {"i", "r", "s", "b"}) {
    InterfacePtr<IField> field = result->FieldByName(name);
    result->First();
    EXPECT_TRUE(field->GetIsNull()) << name;
    // The field follows the current record, so the null's readings have to be copied before Next
    // moves on.
    const std::string nullText = field->GetAsString();
    const Variant nullValue = field->GetValue();
    result->Next();
    EXPECT_FALSE(field->GetIsNull()) << name;
    // The NULL reads exactly as the zero or empty value of its column.
    EXPECT_EQ(nullText, field->GetAsString()) << name;
    EXPECT_EQ(nullValue, field->GetValue()) << name;
  }
  // An empty data set (no current record) reports no NULL instead of failing.
  EXPECT_FALSE(Provider->OpenSQL("select * from t where 0")->GetField(0)->GetIsNull());
}

TEST_F(QueryTest, EveryWriteEndsTheNullStateAndAFailedWriteKeepsIt) {
  MapStandardTypes();
  Provider->ExecSQL("create table t (i integer, r real, s text, b blob)");
  Provider->ExecSQL("insert into t values (null, null, null, null)");
  // Each entry is one way of writing a field. The values are mostly the zero or empty ones, so the
  // null flag has to go even when the visible value does not change. SetText gets a digit, which
  // number columns can take as well.
  const std::vector<std::pair<const char*, std::function<void(IField&)>>> writes = {
      {"SetValue", [](IField& f) { f.SetValue(Variant(std::int32_t{0})); }},
      {"SetAsBoolean", [](IField& f) { f.SetAsBoolean(false); }},
      {"SetAsInteger", [](IField& f) { f.SetAsInteger(0); }},
      // The same (empty) text as the NULL's: the value stays, the NULL goes.
      {"SetAsString", [](IField& f) { f.SetAsString(f.GetAsString()); }},
      {"SetAsCurrency", [](IField& f) { f.SetAsCurrency(Currency()); }},
      {"SetAsFloat", [](IField& f) { f.SetAsFloat(0.0); }},
      {"SetAsDateTime", [](IField& f) { f.SetAsDateTime(TDateTime()); }},
      {"SetAsStream", [](IField& f) { f.SetAsStream(nullptr); }},
      {"SetText", [](IField& f) { f.SetText("1"); }},
  };
  for (const auto& [label, write] : writes) {
    for (const char* name : {"i", "r", "s", "b"}) {
      // Queried anew for each of the 36 combinations, because a write changes the cell in memory.
      // The row in the database stays null, so each round starts from a null again.
      InterfacePtr<IDataSet> result = Provider->OpenSQL("select * from t");
      InterfacePtr<IField> field = result->FieldByName(name);
      ASSERT_TRUE(field->GetIsNull());
      write(*field);
      EXPECT_FALSE(field->GetIsNull()) << label << " on " << name;
    }
  }
  // A value that cannot be converted is not written: the cell stays NULL.
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select * from t");
  // A null Variant cannot be converted to the integer column's type. The conversion has to fail
  // before the cell is touched, or the null flag would already be gone.
  EXPECT_THROW(result->FieldByName("i")->SetValue(Variant::Null()), EVariantTypeCastError);
  EXPECT_TRUE(result->FieldByName("i")->GetIsNull());
}

TEST_F(QueryTest, LargeResultsKeepEveryValueAcrossCellAndByteChunks) {
  MapStandardTypes();
  // 70,000 rows x 3 columns cross many cell chunks; texts and blobs of up to 600 KiB cross byte
  // chunks and get chunks of their own; overwritten values take blocks of their own.
  constexpr int kRows = 70000;
  Provider->ExecSQL("create table t (id integer, s text, b blob)");
  // Builds the rows inside the engine. Each n divisible by 10000 gets n * 9 letters x, from 90,000
  // up to 630,000 bytes, the others a short text such as v69. Each n divisible by 3 gets a blob of
  // n % 50 zero bytes, the rest a null.
  Provider->ExecSQL(
      "insert into t with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
      std::to_string(kRows) +
      ") select n, case when n % 10000 = 0 then printf('%.*c', n * 9, 'x') else 'v' || n end, "
      "case when n % 3 = 0 then zeroblob(n % 50) else null end from c");
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select id, s, b from t order by id");
  ASSERT_EQ(result->GetRecordCount(), kRows);
  // The three fields are fetched once and read at every record, since a field follows the current
  // record of its data set.
  InterfacePtr<IField> id = result->GetField(0);
  InterfacePtr<IField> text = result->GetField(1);
  InterfacePtr<IField> blob = result->GetField(2);
  // Mismatches are counted and checked once at the end, so a broken store gives one failure and
  // not up to 70,000.
  int wrong = 0;
  for (int n = 1; n <= kRows; ++n) {
    // Record numbers start at 1, so record n holds the row with id n.
    result->SetRecNo(n);
    // Built by appending (the operator+ of a literal and a temporary trips GCC 12's -Wrestrict).
    const std::string expected = n % 10000 == 0 ? std::string(static_cast<std::size_t>(n) * 9, 'x')
                                                : std::string("v").append(std::to_string(n));
    // Size and null flag are checked separately because they can differ: n = 150 has an empty blob
    // that is not null, while n = 151 has size 0 because it is null.
    if (id->GetAsInteger() != n || text->GetAsString() != expected ||
        blob->GetAsStream()->Size() != (n % 3 == 0 ? n % 50 : 0) ||
        blob->GetIsNull() != (n % 3 != 0)) {
      ++wrong;
    }
    // Overwrites cells while later rows are still to be read, so a write that damaged other stored
    // values would show up in the count. Row 70000 is among them and swaps its longest text for a
    // short one.
    if (n % 7 == 0) text->SetAsString("changed " + std::to_string(n));
  }
  EXPECT_EQ(wrong, 0);
  // 70 is divisible by 7, so it was overwritten in the loop. It is written a second time here, and
  // its neighbour 69, which was not, must still have its first text.
  result->SetRecNo(70);
  EXPECT_EQ(text->GetAsString(), "changed 70");
  text->SetAsString("again");
  EXPECT_EQ(text->GetAsString(), "again");
  result->SetRecNo(69);
  EXPECT_EQ(text->GetAsString(), "v69");
}

TEST_F(QueryTest, IntegersKeepAllSixtyFourBits) {
  MapStandardTypes();
  Provider->ExecSQL("create table t (id integer)");
  // 4294967297 is 2^32 + 1, so its low 32 bits are just 1. The second value is the smallest 64-bit
  // integer, whose magnitude has no positive counterpart in that type. 256 has a low byte of zero,
  // so a test of that byte alone would call it false.
  Provider->ExecSQL("insert into t values (4294967297), (-9223372036854775808), (256)");
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select id from t order by rowid");
  InterfacePtr<IField> id = result->GetField(0);
  result->First();
  EXPECT_EQ(id->GetAsString(), "4294967297");
  EXPECT_EQ(id->GetAsInteger(), 1);  // the 32-bit view: the low 32 bits
  EXPECT_EQ(id->GetValue(), Variant(std::int64_t{4294967297}));
  EXPECT_DOUBLE_EQ(id->GetAsFloat(), 4294967297.0);
  // Currency counts in ten-thousandths: 4294967297 * 10000 = 42949672970000.
  EXPECT_EQ(id->GetAsCurrency(), Currency::FromScaled(42949672970000));
  EXPECT_EQ(id->GetAsDateTime(), TDateTime(4294967297.0));
  result->Next();
  EXPECT_EQ(id->GetAsString(), "-9223372036854775808");
  result->Next();
  EXPECT_TRUE(id->GetAsBoolean());  // 256 is not zero
}

TEST_F(QueryTest, EqualColumnNamesEachKeepTheirOwnField) {
  // The first two names differ only in case, and the lookup by name ignores case.
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select 1 as a, 2 as A, 3 as b");
  ASSERT_EQ(result->GetFieldCount(), 3);
  result->First();
  EXPECT_EQ(result->GetField(0)->GetAsString(), "1");
  EXPECT_EQ(result->GetField(1)->GetAsString(), "2");
  EXPECT_EQ(result->GetField(2)->GetAsString(), "3");
  // The search stops at the first match, so A finds field 0, named a, although field 1 has exactly
  // that spelling. The second column can be reached by its index only.
  EXPECT_EQ(result->FieldByName("A")->GetFieldNo(), 0);  // by name: the first of them
}

TEST_F(QueryTest, StatementsWithoutColumnsOrRowsGiveEmptyResults) {
  // OpenSQL also runs statements that return no columns. The table really exists afterwards, as
  // the next query needs it.
  InterfacePtr<IDataSet> created = Provider->OpenSQL("create table t (x integer)");
  EXPECT_EQ(created->GetFieldCount(), 0);
  EXPECT_TRUE(created->IsEmpty());
  InterfacePtr<IDataSet> none = Provider->OpenSQL("select x, x + 1 as y from t");
  // The fields come from the prepared statement and not from the rows, so they are there even when
  // no row arrives.
  EXPECT_EQ(none->GetFieldCount(), 2);
  EXPECT_TRUE(none->IsEmpty());
  EXPECT_EQ(none->GetRecordCount(), 0);
  EXPECT_TRUE(none->Eof());
}

TEST_F(QueryTest, ExecSQLRunsOneStatementAndRefusesRows) {
  Provider->ExecSQL("create table t (x integer)");
  // Only the text up to the first semicolon is run, so one row is inserted. The return value is 0
  // and not a number of affected rows.
  EXPECT_EQ(Provider->ExecSQL("insert into t values (1); insert into t values (2)"), 0);
  EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 1);
  EXPECT_EQ(Provider->ExecSQL("update t set x = 5", {1, "ignored"}), 0);
  // A query is accepted as long as it yields no row; the one below fails because a row arrives.
  EXPECT_EQ(Provider->ExecSQL("select * from t where x = 99"), 0);
  Log->Clear();
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>([&] { Provider->ExecSQL("select * from t"); },
                                                 "Error executing SQL statement."));
  const Lines lines = Logged();
  // The refusal is logged once, as an error with the statement after the separator, and there is
  // no SQL line for it.
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with("Error 0 Error executing SQL statement.")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" | select * from t")) << lines[0];
}

TEST_F(QueryTest, PagingWrapsTheTrimmedQueryAndSkipsLimitRows) {
  MapStandardTypes();
  Provider->ExecSQL("create table t (n integer)");
  Provider->ExecSQL(
      "insert into t with recursive c(n) as (select 1 union all select n + 1 from c where n < 50) "
      "select n from c");
  Log->Clear();
  // The first number is the count of rows to skip and the second the size of the page: skipping 20
  // of the values 1 to 50 leaves 21 to 30.
  InterfacePtr<IDataSet> page = Provider->OpenSQL(" select * from t order by n; \n", 20, 10);
  EXPECT_EQ(page->GetRecordCount(), 10);
  page->First();
  EXPECT_EQ(page->GetAsInteger("n"), 21);
  page->Last();
  EXPECT_EQ(page->GetAsInteger("n"), 30);
  // Only 5 of the 50 rows are left after skipping 45, so a last page may be shorter than asked
  // for.
  EXPECT_EQ(Provider->OpenSQL("select * from t;", 45, 10, {1})->GetRecordCount(), 5);
  // The inner query loses its outer blanks and its semicolon, which would be a syntax error inside
  // the parentheses. It stands on its own line, so a line comment at its end could not swallow the
  // closing parenthesis.
  EXPECT_EQ(Logged(), (Lines{"SQL Select * from (\r\nselect * from t order by n\r\n) limit 20,10;",
                             "SQL Select * from (\r\nselect * from t\r\n) limit 45,10;"}));
}

TEST_F(QueryTest, TextWithoutAStatementCannotBePrepared) {
  // For such text SQLite reports success but hands back no statement, so the provider has to
  // notice the missing statement itself. There is no engine message to add, and the error is one
  // plain sentence.
  for (const std::string sql : {"", "   \t\r\n", "-- only a comment", "/* block */ ;"}) {
    Log->Clear();
    EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->OpenSQL(sql); },
                                                    "Could not prepare SQL statement"))
        << sql;
    EXPECT_TRUE(ThrowsWithMessage<ESqliteException>([&] { Provider->ExecSQL(sql); },
                                                    "Could not prepare SQL statement"))
        << sql;
    // One line from OpenSQL and one from ExecSQL, with the same message and the text exactly as
    // given.
    EXPECT_EQ(Logged(), (Lines{"Error 0 Could not prepare SQL statement | " + sql,
                               "Error 0 Could not prepare SQL statement | " + sql}));
  }
  EXPECT_EQ(Provider->OpenSQL("select 1")->GetField(0)->GetAsString(), "1");
}

TEST_F(QueryTest, EngineErrorsCarryCodeTextStatementAndEngineMessage) {
  // A failure to prepare has code 1. The engine's own words follow the quoted statement after a
  // colon.
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->OpenSQL("selec 1"); },
      "Error executing SQL.\rError [1]: SQL error or missing database.\r\"selec 1\": near "
      "\"selec\": syntax error"));
  Provider->ExecSQL("create table t (x integer not null unique)");
  Provider->ExecSQL("insert into t values (1)");
  // A statement that prepares but violates a constraint fails with code 19 when it is stepped, and
  // the message opens with a different first sentence than above.
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->ExecSQL("insert into t values (1)"); },
      "Error executing SQL statement.\rError [19]: Abort due to contraint violation.\r\"insert "
      "into t values (1)\": UNIQUE constraint failed: t.x"));
  EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 1);
}

TEST_F(QueryTest, TextWithAZeroByteIsRefusedBeforeAnythingRuns) {
  Provider->ExecSQL("create table t (id integer)");
  Provider->ExecSQL("insert into t values (1), (2), (3)");
  // Handed to the engine as a zero-terminated text, this would delete every row.
  const std::string sql("delete from t\0 where id = 1", 27);
  const std::string refused =
      "Error executing SQL.\rThe statement text contains a zero byte at position ";
  // Positions count from 1, so the zero byte after the 13 characters of "delete from t" is at 14.
  // In the message it is shown as a backslash and a 0.
  const std::string quoted = "14.\r\"delete from t\\0 where id = 1\"";
  struct TEntry {
    const char* Name;
    std::function<void()> Run;
    std::string Expected;
  };
  // Each entry is another way into the provider, and each has to make the check on the text as
  // passed in, before any trimming or wrapping.
  const TEntry entries[] = {
      {"OpenSQL", [&] { Provider->OpenSQL(sql); }, refused + quoted},
      {"OpenSQL with arguments", [&] { Provider->OpenSQL(sql, TArgs{}); }, refused + quoted},
      {"ExecSQL", [&] { Provider->ExecSQL(sql); }, refused + quoted},
      {"paged OpenSQL", [&] { Provider->OpenSQL(sql, 0, 10); }, refused + quoted},
      // Where the trimming of the paged text would have dropped it unseen.
      {"paged OpenSQL, zero byte last",
       [&] { Provider->OpenSQL(std::string("delete from t\0", 14), 0, 10); },
       refused + "14.\r\"delete from t\\0\""},
      {"ExecSQL, zero byte first", [&] { Provider->ExecSQL(std::string("\0delete from t", 14)); },
       refused + "1.\r\"\\0delete from t\""},
  };
  for (const TEntry& entry : entries) {
    SCOPED_TRACE(entry.Name);
    Log->Clear();
    EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(entry.Run, entry.Expected));
    const Lines logged = Logged();
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_TRUE(logged[0].starts_with("Error 0 " + entry.Expected + " | ")) << logged[0];
    // Still three rows after each attempt, so not even the part before the zero byte was run.
    EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 3);
  }
  // The same statement without the zero byte runs as written.
  Provider->ExecSQL("delete from t where id = 1");
  EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 2);
}

TEST_F(QueryTest, AFailingHugeStatementIsQuotedCutInTheMessageButLoggedWholeWhenItRuns) {
  Provider->ExecSQL("create table t (s text)");
  const std::string literal(8 * 1024 * 1024, 'x');
  // A statement that fails to prepare (unknown table) and one whose engine message quotes the
  // whole of an unterminated literal.
  for (const std::string& sql :
       {"insert into nosuch values ('" + literal + "')", "insert into t values ('" + literal}) {
    // Only the first 20 characters go into the trace; the whole statement would put 8 MiB into the
    // output of a failure.
    SCOPED_TRACE(sql.substr(0, 20));
    Log->Clear();
    std::string message;
    try {
      Provider->ExecSQL(sql);
    } catch (const ESqliteException& error) {
      message = error.what();
    }
    // The quoted statement is cut at kMaxSQLInMessage and followed by its full length. For the
    // first one that is 28 + 8388608 + 2 = 8388638 bytes.
    const std::string head = "Error executing SQL.\rError [1]: SQL error or missing database.\r\"" +
                             sql.substr(0, kMaxSQLInMessage) + "... [cut, " +
                             std::to_string(sql.size()) + " bytes in all]\": ";
    EXPECT_TRUE(message.starts_with(head)) << message.substr(0, 200);
    // The engine's message can repeat the huge literal too, so it has to be cut as well. The limit
    // leaves room for both shortened parts and the fixed text around them.
    EXPECT_LT(message.size(), 3 * kMaxSQLInMessage);
    const Lines logged = Logged();
    ASSERT_EQ(logged.size(), 1U);
    // For a failure the log line carries the shortened statement too, in the form SQLForMessage
    // gives it.
    EXPECT_EQ(logged[0], "Error 0 " + message + " | " + SQLForMessage(sql));
  }
  EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 0);

  Log->Clear();
  const std::string good = "insert into t values ('" + literal + "')";
  Provider->ExecSQL(good);
  EXPECT_EQ(Logged(), (Lines{"SQL " + good}));
}

TEST_F(QueryTest, AStepFailingAfterSomeRowsDiscardsThePartialResult) {
  MapStandardTypes();
  Provider->ExecSQL("create table t (x integer)");
  Provider->ExecSQL("insert into t values (1), (2), (3)");
  // The subtraction gives the smallest 64-bit integer, and abs of it does not fit, so the row with
  // x = 3 raises an overflow. The statement prepares without trouble; the error comes only while
  // rows are computed.
  const std::string sql =
      "select case when x = 3 then abs(-9223372036854775807 - 1) else x end from t order by x";
  Log->Clear();
  EXPECT_TRUE(ThrowsWithMessage<ESqliteException>(
      [&] { Provider->OpenSQL(sql); },
      "Could not retrieve data.\rError [1]: SQL error or missing database.\r\"" + sql +
          "\": integer overflow"));
  // One error line and no SQL line: the statement counts as failed, whatever it had computed by
  // then.
  EXPECT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 3);
}

TEST_F(QueryTest, BusyStepFailsAtOnceWithoutSyncProcess) {
  Provider->ExecSQL("create table t (x integer)");
  // A second connection to the same file, in the same thread. Waiting for the lock could not help
  // here, since the commit that releases it comes later in this very test.
  InterfacePtr<IDataProvider> other = NewProvider();
  Object(other).SetDataBaseFile(Temp.File("test.db"));
  other->SetActive(true);
  other->BeginTransaction();
  // This insert takes the write lock, which a plain BEGIN does not, and holds it until the commit.
  other->ExecSQL("insert into t values (1)");
  EXPECT_TRUE(
      ThrowsWithMessage<ESqliteException>([&] { Provider->ExecSQL("insert into t values (2)"); },
                                          "Could not move step, SQLite is Busy."));
  other->CommitTransaction();
  Provider->ExecSQL("insert into t values (2)");
  // One row from each connection: the refused insert left nothing behind, and its repetition
  // succeeded.
  EXPECT_EQ(Provider->OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger(), 2);
}

TEST_F(QueryTest, LargeBlobsAndTextsArriveWhole) {
  MapStandardTypes();
  constexpr std::int32_t kBlobSize = 24 * 1024 * 1024;
  constexpr std::int32_t kTextSize = 8 * 1024 * 1024;
  Provider->ExecSQL("create table t (b blob, s text)");
  // The text ends in "end" after its 8 MiB of x, so a value cut anywhere would lose its tail, and
  // the expected length is kTextSize + 3.
  Provider->ExecSQL("insert into t values (randomblob(" + std::to_string(kBlobSize) +
                    "), printf('%.*c', " + std::to_string(kTextSize) + ", 'x') || 'end')");
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select b, s, length(b) from t");
  result->First();
  std::unique_ptr<TStream> blob = result->GetAsStream("b");
  EXPECT_EQ(blob->Size(), kBlobSize);
  const std::string text = result->GetAsString("s");
  EXPECT_EQ(text.size(), static_cast<std::size_t>(kTextSize) + 3);
  EXPECT_TRUE(text.ends_with("xend"));
}

TEST_F(QueryTest, TextConvertsBetweenTheCodePageAndUtf8ButNamesStayUtf8) {
  // Has to be in force before the statements run, because the SQL text is converted from this code
  // page on its way to the engine.
  const TCodePageScope codePage(1252);
  Provider->ExecSQL("create table t (s text)");
  Provider->ExecSQL("insert into t values ('caf\xe9')");  // 1252 text in the SQL
  // The hex column shows the stored bytes, untouched by the conversion on reading. The alias holds
  // the same 1252 letter as the text, so one query shows how values and names are treated.
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select s, hex(s) as h, s as \"\xe9\" from t");
  result->First();
  const std::string value = result->GetField(0)->GetAsString();
  const std::string hex = result->GetField(1)->GetAsString();
  const std::string name = result->GetField(2)->GetFieldName();
  EXPECT_EQ(value, "caf\xe9");
  // The single byte E9 became the UTF-8 pair C3 A9 after the letters 63, 61 and 66.
  EXPECT_EQ(hex, "636166C3A9");  // stored as UTF-8
  EXPECT_EQ(name, "\xc3\xa9");   // the column name as the engine reports it
}

TEST_F(QueryTest, InvalidUtf8InAColumnComesBackByteForByteUnderTheUtf8CodePage) {
  const TCodePageScope codePage(runtime::kCodePageUtf8);
  Provider->ExecSQL("create table t (s text)");
  // The cast keeps the blob's bytes unchecked: 41 is A, ff and 80 cannot start a character, c3
  // lacks its second byte because 42, the letter B, follows.
  Provider->ExecSQL("insert into t values (cast(x'41ff80c342' as text))");
  InterfacePtr<IDataSet> result = Provider->OpenSQL("select s from t");
  result->First();
  // The literal is split before B, since B is a hex digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(result->GetField(0)->GetAsString(),
            "A\xff\x80\xc3"
            "B");
}

TEST_F(QueryTest, TextCellsKeepEveryByteTheEngineCountsZeroBytesIncluded) {
  const TCodePageScope codePage(runtime::kCodePageUtf8);
  // Zero bytes in the middle, alone and at the start: a reader that stopped at the first one would
  // return A, an empty text and an empty text again.
  InterfacePtr<IDataSet> result = Provider->OpenSQL(
      "select cast(x'410042' as text), cast(x'00' as text), cast(x'00ff41' as text)");
  using namespace std::string_literals;
  // The s suffix builds a string of the literal's full length, zero byte included; compared with a
  // plain literal, the expected value would be just A.
  EXPECT_EQ(result->GetField(0)->GetAsString(), "A\0B"s);
  EXPECT_EQ(result->GetField(0)->GetValue().AsString(), "A\0B"s);
  EXPECT_EQ(result->GetField(1)->GetAsString(), "\0"s);
  // One zero byte is a value of length 1 and must not be taken for a null.
  EXPECT_FALSE(result->GetField(1)->GetIsNull());
  EXPECT_EQ(result->GetField(2)->GetAsString(),
            "\0\xff"
            "A"s);
  // A value written through the field keeps its zero bytes as well.
  result->GetField(0)->SetAsString("x\0y"s);
  EXPECT_EQ(result->GetField(0)->GetAsString(), "x\0y"s);
}

}  // namespace
}  // namespace tamsora::sqlite::test
