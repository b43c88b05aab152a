// The bulk load on a real server: values with every byte that the text form of COPY must
// escape, NULLs and bytes arrive as the same values bound INSERTs give, across many blocks;
// the load is one statement, all rows or none, on its own and inside a transaction; a row of
// the wrong width, a statement during the load and a cancel end it with nothing kept; names are
// quoted as identifiers; a read-only provider refuses.
#include "tamsora/bulk_load.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "postgres_fixture.h"
#include "tamsora/variant.h"

namespace tamsora::postgres::test {
namespace {

using ::testing::Contains;

// Loads rows through BeginBulkLoad, BulkLoadRow and EndBulkLoad or CancelBulkLoad, then reads the
// tables back with ordinary SQL to see what was kept. Bulk is queried from Provider and works in
// its session and transaction, so a rollback on Provider also undoes a finished load. While a load
// is open Provider refuses other statements, so each test ends or cancels the load before it
// counts rows.
class BulkLoadTest : public PostgresProviderTest {
 protected:
  void SetUp() override {
    PostgresProviderTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the body
    // would go on to use Provider.
    if (IsSkipped()) return;
    Bulk = Provider.Query<IBulkLoad>();
    ASSERT_TRUE(Bulk);
  }
  // The table name goes into the SQL as it stands, so a name that needs quotes must be passed
  // already quoted. count(*) is a bigint; the cast makes it the 32-bit integer returned here.
  std::int32_t Count(const std::string& table) {
    return Provider->OpenSQL("SELECT count(*)::int AS n FROM " + table)->GetAsInteger("n");
  }
  InterfacePtr<IBulkLoad> Bulk;
};

TEST_F(BulkLoadTest, HostileTextsNullsAndBytesArriveAsBoundInsertsGiveThem) {
  const std::string columns = "(id int8, s text, b bytea, f float8, ok bool)";
  Provider->ExecSQL("CREATE TABLE loaded " + columns);
  Provider->ExecSQL("CREATE TABLE inserted " + columns);
  // The rows aim at the marks of COPY's text form. Row 3 holds the two characters \N, which
  // unescaped would mean NULL, while row 4 holds a real NULL, and the two must stay apart. The \.
  // of rows 5 and 6 is the end-of-data mark, and the empty string of row 7 must not turn into
  // NULL.
  const std::vector<std::vector<Variant>> rows = {
      {Variant(1), Variant("tab\there"), Variant::ByteArray({0, 9, 10, 13, 92, 255}), Variant(1.5),
       Variant(true)},
      {Variant(2), Variant("line\nfeed\r\nand\\backslash \\N \\t"), Variant::ByteArray({}),
       Variant(-0.25), Variant(false)},
      {Variant(3), Variant("\\N"), Variant::Null(), Variant::Null(), Variant::Null()},
      {Variant(4), Variant::Null(), Variant::ByteArray({'\\', 'N'}), Variant(0.0), Variant(true)},
      {Variant(5), Variant("'); DROP TABLE loaded; --\t\"x\""), Variant::ByteArray({'\\', '.'}),
       Variant(1e300), Variant(false)},
      {Variant(6), Variant("\\."), Variant::ByteArray({'\n', '\\', '.', '\n'}), Variant(-1e-300),
       Variant(true)},
      {Variant(7), Variant(""), Variant::ByteArray({'\t'}), Variant(3.0), Variant(false)},
  };
  Bulk->BeginBulkLoad("loaded", {"id", "s", "b", "f", "ok"});
  for (const auto& row : rows) Bulk->BulkLoadRow(std::vector<TVarRec>(row.begin(), row.end()));
  EXPECT_EQ(Bulk->EndBulkLoad(), static_cast<std::int64_t>(rows.size()));
  for (const auto& row : rows) {
    Provider->ExecSQL("INSERT INTO inserted VALUES ($1, $2, $3, $4, $5)",
                      std::vector<TVarRec>(row.begin(), row.end()));
  }

  EXPECT_EQ(Count("loaded"), static_cast<std::int32_t>(rows.size()));
  // The FULL JOIN keeps an id that is in only one table. IS DISTINCT FROM counts such a row as a
  // difference, where <> would give NULL and drop it from the count.
  EXPECT_EQ(Provider
                ->OpenSQL("SELECT count(*)::int AS n FROM loaded l FULL JOIN inserted i ON "
                          "l.id = i.id WHERE l IS DISTINCT FROM i")
                ->GetAsInteger("n"),
            0);
  InterfacePtr<IDataSet> first = Provider->OpenSQL("SELECT s, b FROM loaded WHERE id = 1");
  EXPECT_EQ(first->GetAsString("s"), "tab\there");
  // The length is given because the literal begins with a zero byte, which would otherwise end the
  // string at once. The six bytes are those of row 1: 0, 9, 10, 13, 92, 255.
  EXPECT_EQ(first->GetAsString("b"), std::string("\0\t\n\r\\\xff", 6));
  EXPECT_TRUE(
      Provider->OpenSQL("SELECT s FROM loaded WHERE id = 4")->FieldByName("s")->GetIsNull());
  EXPECT_THAT(Logged(),
              Contains("SQL COPY \"loaded\" (\"id\", \"s\", \"b\", \"f\", \"ok\") FROM STDIN"));
}

TEST_F(BulkLoadTest, ManyBlocksLoadWholeAndAFailedLoadKeepsNoRow) {
  Provider->ExecSQL("CREATE TABLE n (id int8 PRIMARY KEY, label text)");
  constexpr int kRows = 60000;  // several blocks
  // Sends ids 1 to 59999 and then duplicate as the last id. load(7) repeats id 7 in row 60000, so
  // the key error comes after all the good rows; load(kRows) ends with 60000 and every id differs.
  const auto load = [&](std::int64_t duplicate) {
    Bulk->BeginBulkLoad("n", {"id", "label"});
    for (std::int64_t id = 1; id <= kRows; ++id) {
      Bulk->BulkLoadRow({id == kRows ? duplicate : id, "label " + std::to_string(id)});
    }
    return Bulk->EndBulkLoad();
  };
  EXPECT_EQ(ExpectPostgresError([&] { load(7); }).SQLState(), "23505");
  EXPECT_EQ(Count("n"), 0) << "the load is one statement";
  EXPECT_EQ(load(kRows), kRows);
  EXPECT_EQ(Count("n"), kRows);
  EXPECT_EQ(Provider->OpenSQL("SELECT label FROM n WHERE id = 54321")->GetAsString("label"),
            "label 54321");
}

TEST_F(BulkLoadTest, InsideATransactionAFailedLoadAbortsItAndNothingIsCommitted) {
  Provider->ExecSQL("CREATE TABLE n (id int8)");
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO n VALUES ($1)", {1});
  Bulk->BeginBulkLoad("n", {"id"});
  Bulk->BulkLoadRow({"2"});
  // BulkLoadRow takes this text without an error; the server's refusal to read it as an int8 comes
  // out at EndBulkLoad.
  Bulk->BulkLoadRow({"not a number"});
  EXPECT_EQ(ExpectPostgresError([&] { Bulk->EndBulkLoad(); }).SQLState(), "22P02");
  // The failed load has aborted the transaction, so the commit is refused and the INSERT made
  // before the load is lost with it. The refused commit also ends the transaction: the next
  // BeginTransaction needs no rollback first.
  EXPECT_EQ(ExpectPostgresError([&] { Provider->CommitTransaction(); }).SQLState(), "25P02");
  EXPECT_EQ(Count("n"), 0);

  Provider->BeginTransaction();
  Bulk->BeginBulkLoad("n", {"id"});
  Bulk->BulkLoadRow({3});
  EXPECT_EQ(Bulk->EndBulkLoad(), 1);
  Provider->RollbackTransaction();
  EXPECT_EQ(Count("n"), 0) << "the load was part of the transaction";
}

TEST_F(BulkLoadTest, AWrongRowAStatementDuringTheLoadAndACancelEndItWithNothingKept) {
  Provider->ExecSQL("CREATE TABLE n (id int8, label text)");
  // Each pair is a SQLSTATE and the call that must raise it while a load with one good row is
  // open: one value for two columns, then another statement on the same provider.
  const std::vector<std::pair<const char*, std::function<void()>>> endings = {
      {"22023", [&] { Bulk->BulkLoadRow({1}); }},
      {"55000", [&] { Provider->ExecSQL("INSERT INTO n VALUES (9, 'x')"); }},
  };
  for (const auto& [state, ending] : endings) {
    SCOPED_TRACE(state);
    Bulk->BeginBulkLoad("n", {"id", "label"});
    Bulk->BulkLoadRow({1, "one"});
    EXPECT_EQ(ExpectPostgresError(ending).SQLState(), state);
    // Cancelling after the error must not throw, and Provider must take statements again. For the
    // second pair, the count of 0 also shows that the refused INSERT added nothing.
    Bulk->CancelBulkLoad();
    EXPECT_EQ(Count("n"), 0);
  }
  Bulk->BeginBulkLoad("n", {"id", "label"});
  Bulk->BulkLoadRow({1, "one"});
  Bulk->CancelBulkLoad();
  // The cancel left no load open, so EndBulkLoad is refused instead of reporting zero rows.
  EXPECT_EQ(ExpectPostgresError([&] { Bulk->EndBulkLoad(); }).SQLState(), "55000");
  Provider->ExecSQL("INSERT INTO n VALUES (2, 'two')");
  EXPECT_EQ(Count("n"), 1);
}

TEST_F(BulkLoadTest, NamesAreQuotedAndRefusalsComeBeforeAnyRow) {
  Provider->ExecSQL("CREATE TABLE \"we\"\"ird\" (\"Col A\" text)");
  // BeginBulkLoad takes the bare name and doubles the inner quote itself, while the SQL for CREATE
  // TABLE and Count has to carry the quoted form.
  Bulk->BeginBulkLoad("we\"ird", {"Col A"});
  Bulk->BulkLoadRow({"x"});
  EXPECT_EQ(Bulk->EndBulkLoad(), 1);
  EXPECT_EQ(Count("\"we\"\"ird\""), 1);

  EXPECT_EQ(ExpectPostgresError([&] { Bulk->BeginBulkLoad("missing", {"a"}); }).SQLState(),
            "42P01");
  // Quoted names keep their case, so "col a" does not find "Col A". The refused BeginBulkLoad just
  // before left no load open, or this one would fail with 55000 instead.
  EXPECT_EQ(ExpectPostgresError([&] { Bulk->BeginBulkLoad("we\"ird", {"col a"}); }).SQLState(),
            "42703");
  InterfacePtr<IDataProvider> reader = NewProvider();
  Object(reader).SetReadOnly(true);
  reader->SetActive(true);
  EXPECT_EQ(ExpectPostgresError([&] {
              reader.Query<IBulkLoad>()->BeginBulkLoad("we\"ird", {"Col A"});
            }).SQLState(),
            "25006");
  EXPECT_EQ(Count("\"we\"\"ird\""), 1);
}

}  // namespace
}  // namespace tamsora::postgres::test
