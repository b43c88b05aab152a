// The server-database provider's main paths on a real server: opening and closing with their
// log calls, statements, paging, transactions in the log sink's order, and the result set's
// cursor rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "postgres_fixture.h"

namespace tamsora::postgres::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Drives the fixture's provider on a real server and judges it by three things: the data sets it
// returns, the state and message of its exceptions, and the lines its log sink recorded. The
// fixture empties the log after making the schema, so a test sees its own calls only, and tests
// that first create tables clear it again before the part they check. Where a failure or a
// rollback is expected, a count read afterwards shows what the server kept.
TEST_F(PostgresProviderTest, OpenTwiceOpensOnceAndCloseOfClosedLogsNothing) {
  Provider->SetActive(true);  // already open
  Provider->SetActive(false);
  Provider->SetActive(false);
  EXPECT_FALSE(Provider->GetActive());
  Provider->SetActive(true);
  // Of the four calls only the second and the last change the state, so each of those two logs one
  // line.
  EXPECT_THAT(Logged(), ElementsAre("Close", "Open"));
}

TEST_F(PostgresProviderTest, StatementsRunAndQueryResultOutlivesTheConnection) {
  EXPECT_EQ(Provider->ExecSQL("CREATE TABLE t (id int4, name text)"), 0);
  EXPECT_EQ(Provider->ExecSQL("INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')"), 0);
  // Two rows change here and three were inserted above, yet the result is 0 each time: it is not a
  // count of affected rows.
  EXPECT_EQ(Provider->ExecSQL("UPDATE t SET name = upper(name) WHERE id > 1"), 0);
  InterfacePtr<IDataSet> data = Provider->OpenSQL("  SELECT id, name FROM t ORDER BY id  ");
  // Closing before the first read shows that the rows are already held by the result and are not
  // fetched on demand.
  Provider->SetActive(false);
  ASSERT_EQ(data->GetRecordCount(), 3);
  ASSERT_EQ(data->GetFieldCount(), 2);
  std::vector<std::string> rows;
  for (data->First(); !data->Eof(); data->Next()) {
    // The column is named id, so "ID" finds it only because names match without regard to case.
    rows.push_back(data->GetAsString("ID") + ":" + data->FieldByName("name")->GetAsString());
  }
  EXPECT_THAT(rows, ElementsAre("1:one", "2:TWO", "3:THREE"));
  // An unknown name gives nil here, whereas GetAsString with an unknown name raises; callers of
  // FieldByName must check.
  EXPECT_EQ(data->FieldByName("missing"), nullptr);
  // The statement is logged with the blanks around it, as the caller passed it.
  EXPECT_THAT(Logged(), ElementsAre("SQL CREATE TABLE t (id int4, name text)",
                                    "SQL INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')",
                                    "SQL UPDATE t SET name = upper(name) WHERE id > 1",
                                    "SQL   SELECT id, name FROM t ORDER BY id  ", "Close"));
}

TEST_F(PostgresProviderTest, ResultOutlivesItsProviderAndWritesKeepTheOtherValues) {
  InterfacePtr<IDataSet> data = Provider->OpenSQL(
      "SELECT g AS n, 'text ' || g AS t, g * 0.5 AS f FROM generate_series(1, 3) g");
  Provider.Reset();  // the provider and its connection go; the result keeps its library
  // Record numbers start at 1, so this is the row of g = 2.
  data->SetRecNo(2);
  data->FieldByName("t")->SetAsString("written");
  data->SetAsInteger("n", 20);
  std::vector<std::string> rows;
  for (data->First(); !data->Eof(); data->Next()) {
    rows.push_back(data->GetAsString("n") + "|" + data->GetAsString("t") + "|" +
                   data->GetAsString("f"));
  }
  // Row 2 keeps its unwritten f, and 2 * 0.5 reads "1.0" because numeric keeps the one decimal of
  // 0.5.
  EXPECT_THAT(rows, ElementsAre("1|text 1|0.5", "20|written|1.0", "3|text 3|1.5"));
}

// A result of many rows lies in several row groups, with NULLs in every column here and there;
// each value reads back as the server sent it, walking back, and a write changes its own value
// only.
TEST_F(PostgresProviderTest, EveryValueOfAManyRowResultReadsBackWithItsNulls) {
  // The NULLs fall on multiples of 7, 5 and 3, which share no factor, so within every 105 rows
  // each mix of NULL and value occurs.
  constexpr int kRows = 9000;
  InterfacePtr<IDataSet> data = Provider->OpenSQL(
      "SELECT g::int8 AS n, CASE WHEN g % 7 = 0 THEN NULL ELSE 'v' || g END AS t, "
      "CASE WHEN g % 5 = 0 THEN NULL ELSE g * 0.25 END::float8 AS f, "
      "CASE WHEN g % 3 = 0 THEN NULL ELSE int4send(g) END AS b "
      "FROM generate_series(1, " +
      std::to_string(kRows) + ") g ORDER BY g");
  ASSERT_EQ(data->GetRecordCount(), kRows);
  data->SetRecNo(4000);
  // Row 4000 has a text (4000 % 7 is 3), a NULL in f (a multiple of 5) and bytes in b, so the
  // write must leave both a NULL and a value beside it untouched.
  data->SetAsString("t", "written");
  // The fields are fetched once and read in every turn of the loop: a field follows the cursor and
  // is not tied to the row it was taken on.
  InterfacePtr<IField> text = data->FieldByName("t");
  InterfacePtr<IField> real = data->FieldByName("f");
  InterfacePtr<IField> bytes = data->FieldByName("b");
  // ORDER BY g makes the record number equal to g, so each expected value can be computed from the
  // position alone.
  for (int g = kRows; g >= 1; --g) {
    data->SetRecNo(g);
    ASSERT_EQ(data->GetAsInteger("n"), g);
    const std::string expectedText = g == 4000    ? "written"
                                     : g % 7 == 0 ? ""
                                                  : "v" + std::to_string(g);
    ASSERT_EQ(text->GetAsString(), expectedText) << g;
    ASSERT_EQ(text->GetIsNull(), g % 7 == 0 && g != 4000) << g;
    ASSERT_EQ(real->GetIsNull(), g % 5 == 0) << g;
    // A NULL reads as 0.0, which is why GetIsNull is checked separately. A quarter of an integer
    // this small is exact in binary.
    ASSERT_DOUBLE_EQ(real->GetAsFloat(), g % 5 == 0 ? 0.0 : g * 0.25) << g;
    ASSERT_EQ(bytes->GetIsNull(), g % 3 == 0) << g;
    // int4send gives the big-endian bytes; four bytes read as a little-endian integer.
    const auto swapped =
        static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(g)));
    // For g = 1 the server sends 00 00 00 01, which read in little-endian order is 16777216.
    ASSERT_EQ(bytes->GetAsInteger(), g % 3 == 0 ? 0 : swapped) << g;
  }
}

TEST_F(PostgresProviderTest, CursorFollowsTheRulesOfEveryResultSet) {
  // The condition removes the rows but not the column, so the result is empty and still has one
  // field.
  InterfacePtr<IDataSet> empty = Provider->OpenSQL("SELECT 1 AS a WHERE false");
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_EQ(empty->GetFieldCount(), 1);
  EXPECT_EQ(empty->GetRecNo(), 0);
  EXPECT_TRUE(empty->Bof() && empty->Eof());
  // Moving in an empty result raises nothing and leaves the record number at 0.
  empty->Next();
  empty->Last();
  EXPECT_EQ(empty->GetRecNo(), 0);
  EXPECT_THROW(empty->GetCurrentRow(), XQException);
  // Reading a field without a record raises another class than asking for the row does, so a
  // handler for one may miss the other.
  EXPECT_THROW(empty->GetField(0)->GetAsString(), EListError);

  InterfacePtr<IDataSet> data = Provider->OpenSQL("SELECT g AS n FROM generate_series(1, 5) g");
  EXPECT_TRUE(data->Bof());
  EXPECT_FALSE(data->Eof());
  // GetRow counts from 0 and record numbers from 1, so index 3 is record 4. Asking for the row
  // also moves the cursor there.
  InterfacePtr<IDataRow> fourth = data->GetRow(3);
  EXPECT_EQ(data->GetRecNo(), 4);
  data->First();
  EXPECT_EQ(fourth->GetAsInteger("n"), 4) << "a row moves the cursor to its record";
  EXPECT_EQ(data->GetRecNo(), 4);
  data->Last();
  data->Next();
  // Stepping past the end keeps the number at 5 and sets Eof, so a loop has to stop on Eof and not
  // on the record number. Prior at the first record mirrors this with Bof.
  EXPECT_EQ(data->GetRecNo(), 5);
  EXPECT_TRUE(data->Eof());
  data->First();
  data->Prior();
  EXPECT_EQ(data->GetRecNo(), 1);
  EXPECT_TRUE(data->Bof());
  EXPECT_EQ(data->GetRow(3), fourth) << "rows are cached per record";
  EXPECT_EQ(data->GetField(0), data->FieldByName("N")) << "fields are cached per column";
  // An explicit number outside the five records raises, unlike Next and Prior, which stay at the
  // edge.
  EXPECT_THROW(data->SetRecNo(6), XQException);
  EXPECT_THROW(data->GetAsString("nope"), XQException);
  EXPECT_TRUE(data->GetXMLData().empty());
  EXPECT_TRUE(data->GetData().IsNull());
}

TEST_F(PostgresProviderTest, StatementWithoutResultColumnsGivesEmptyResultWithoutFields) {
  InterfacePtr<IDataSet> data = Provider->OpenSQL("CREATE TABLE made_by_open (x int)");
  EXPECT_TRUE(data->IsEmpty());
  EXPECT_EQ(data->GetFieldCount(), 0);
  // The insert succeeds only if the table exists, so OpenSQL really ran the statement that
  // returned no columns.
  EXPECT_NO_THROW(Provider->ExecSQL("INSERT INTO made_by_open VALUES (1)"));
}

TEST_F(PostgresProviderTest, PagingSkipsLimitRowsAndReturnsAtMostSize) {
  // The blanks and the closing semicolon are there to be stripped: a semicolon inside the
  // parentheses of the paged form would be a syntax error.
  const std::string inner = "  SELECT g FROM generate_series(1, 100) g ORDER BY g; ";
  // The second argument is the number of rows to skip and the third the page size: 20 and 10 give
  // rows 21 to 30.
  InterfacePtr<IDataSet> page = Provider->OpenSQL(inner, 20, 10);
  ASSERT_EQ(page->GetRecordCount(), 10);
  EXPECT_EQ(page->GetAsInteger("g"), 21);
  page->Last();
  EXPECT_EQ(page->GetAsInteger("g"), 30);
  // The line breaks around the inner text matter when it ends in a line comment, which would
  // otherwise swallow the closing parenthesis.
  const std::string paged =
      "SELECT * FROM (\r\nSELECT g FROM generate_series(1, 100) g ORDER BY g\r\n) AS page "
      "LIMIT 10 OFFSET 20";
  EXPECT_EQ(PagedSQL(inner, 20, 10), paged);
  EXPECT_THAT(Logged(), ElementsAre("SQL " + paged));
  // Past the end, and the forms SQLite reads as "no limit" / "no offset".
  EXPECT_TRUE(Provider->OpenSQL(inner, 100, 10)->IsEmpty());
  // Negative values lift both bounds, so all 100 rows come back.
  EXPECT_EQ(Provider->OpenSQL(inner, -1, -1)->GetRecordCount(), 100);
  // Only rows 96 to 100 are left after skipping 95. The empty parameter list selects the paged
  // form that takes parameters.
  EXPECT_EQ(Provider->OpenSQL(inner, 95, 10, {})->GetRecordCount(), 5);
}

TEST_F(PostgresProviderTest, ExecSQLRefusesRowsAndSecondStatements) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  // The refusal depends on rows being returned, not on the kind of statement: the same SELECT
  // raises once the table has a row.
  EXPECT_EQ(Provider->ExecSQL("SELECT id FROM t"), 0) << "no rows, nothing to refuse";
  Provider->ExecSQL("INSERT INTO t VALUES (7)");
  const EPostgresException rows =
      ExpectPostgresError([&] { Provider->ExecSQL("SELECT id FROM t"); });
  // rfind with position 0 can match at the start only, which makes this a prefix check.
  EXPECT_EQ(rows.Message().rfind("Error executing SQL statement", 0), 0u) << rows.Message();
  // Only one statement runs: a second one in the text is refused, and nothing of it ran.
  const EPostgresException two =
      ExpectPostgresError([&] { Provider->ExecSQL("INSERT INTO t VALUES (8); DROP TABLE t"); });
  // 42601 is the syntax error class: the server accepts a single command in a prepared text.
  EXPECT_EQ(two.SQLState(), "42601");
  // The one row is the 7 from before, so neither the insert of 8 nor the DROP took effect.
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 1);
  const EPostgresException blank = ExpectPostgresError([&] { Provider->OpenSQL("   "); });
  EXPECT_EQ(blank.Message().rfind("Could not prepare SQL statement", 0), 0u) << blank.Message();
}

TEST_F(PostgresProviderTest, TransactionsAreLoggedInTheProviderOrder) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  Log->Clear();
  Provider->BeginTransaction();
  Provider->BeginTransaction();  // no nesting: nothing happens
  EXPECT_TRUE(Provider->InTransaction());
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  Provider->CommitTransaction();
  Provider->CommitTransaction();  // none open: nothing happens
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (2)");
  Provider->RollbackTransaction();
  EXPECT_FALSE(Provider->InTransaction());
  // Each SQL line comes before its Transaction line, whose number is 0 for a begin, 1 for a commit
  // and 2 for a rollback. The repeated begin and commit leave no line at all.
  EXPECT_THAT(Logged(),
              ElementsAre("SQL BEGIN TRANSACTION", "Transaction 0", "SQL INSERT INTO t VALUES (1)",
                          "SQL COMMIT", "Transaction 1", "SQL BEGIN TRANSACTION", "Transaction 0",
                          "SQL INSERT INTO t VALUES (2)", "SQL ROLLBACK", "Transaction 2"));
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 1);
}

TEST_F(PostgresProviderTest, CommitOfATransactionAbortedByAFailedStatementFailsAndRollsBack) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  // The missing table (42P01) makes the server abort the whole transaction, including the insert
  // that had succeeded.
  EXPECT_EQ(
      ExpectPostgresError([&] { Provider->ExecSQL("INSERT INTO nowhere VALUES (1)"); }).SQLState(),
      "42P01");
  Log->Clear();
  // PostgreSQL answers COMMIT in an aborted transaction with a rollback and no error, so the
  // provider has to raise one itself, or the caller would take the row as saved.
  const EPostgresException commit = ExpectPostgresError([&] { Provider->CommitTransaction(); });
  EXPECT_EQ(commit.SQLState(), "25P02");
  EXPECT_EQ(commit.Message().rfind("Error committing the transaction", 0), 0u) << commit.Message();
  EXPECT_FALSE(Provider->InTransaction());
  // No COMMIT is logged, and the rollback is reported before the error, so the transaction is
  // already over when the exception reaches the caller.
  EXPECT_THAT(Logged(), ElementsAre("SQL ROLLBACK", "Transaction 2",
                                    StartsWith("Error 0 Error committing the transaction")));
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 0);
  // The provider goes on with the next transaction.
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (2)");
  Provider->CommitTransaction();
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 1);
}

TEST_F(PostgresProviderTest, ClosingInsideTransactionRollsBackBeforeClose) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  Log->Clear();
  Provider->SetActive(false);
  // The sink hears of the rollback while the session is still open, so a listener can pair every
  // begin with an end before Close.
  EXPECT_THAT(Logged(), ElementsAre("SQL ROLLBACK", "Transaction 2", "Close"));
  Provider->SetActive(true);
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 0);
}

TEST_F(PostgresProviderTest, SettingChangedInsideTransactionReopensAfterCommit) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  Log->Clear();
  // The new name needs a new session, and opening one now would lose the uncommitted insert, so
  // the change waits for the end of the transaction.
  P().SetApplicationName("reopened-app");
  EXPECT_TRUE(Log->Calls().empty()) << "nothing happens before the transaction ends";
  Provider->CommitTransaction();
  // The reopening falls between the COMMIT and the Transaction line, so by the time the sink is
  // told of the commit the new session is in place.
  EXPECT_THAT(Logged(), ElementsAre("SQL COMMIT", "Close", "Open", "Transaction 1"));
  EXPECT_EQ(Provider->OpenSQL("SELECT current_setting('application_name') AS a")->GetAsString("a"),
            "reopened-app");
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 1);
  // The same value with blanks around it changes nothing.
  Log->Clear();
  // The value is trimmed before it is compared with the current one, so no needless reopening
  // follows.
  P().SetApplicationName("  reopened-app ");
  EXPECT_TRUE(Log->Calls().empty());
}

TEST_F(PostgresProviderTest, ConnectionStringFormsAndPartsThatOverrideThem) {
  InterfacePtr<IDataProvider> other = NewProvider();
  TPostgresDataProvider& o = Object(other);
  // NewProvider fills these three parts, and a set part wins over the string, so they are emptied
  // to let the URI decide.
  o.SetHost("");
  o.SetDatabase("");
  o.SetUser("");
  // The URI form, the socket directory as its host parameter.
  o.SetConnectionString("postgresql:///postgres?host=" + Server()->SocketDir() +
                        "&user=postgres&application_name=from-uri");
  other->SetActive(true);
  EXPECT_EQ(other->OpenSQL("SELECT current_setting('application_name') AS a")->GetAsString("a"),
            "from-uri");
  // A part that is set wins over the same setting in the string.
  o.SetApplicationName("from-part");
  // Set before the string below, which names a database that does not exist: opening succeeds only
  // while this part overrides it.
  o.SetDatabase("postgres");
  o.SetConnectionString(Server()->ConnectionString() + " dbname=no_such_database");
  InterfacePtr<IDataSet> session =
      other->OpenSQL("SELECT current_database() AS d, current_setting('application_name') AS a");
  EXPECT_EQ(session->GetAsString("d"), "postgres");
  EXPECT_EQ(session->GetAsString("a"), "from-part");
  // A malformed string is a clear error at open.
  other->SetActive(false);
  // The provider is closed at this point, so the setter has nothing to reopen and the error
  // appears at SetActive.
  o.SetConnectionString("host='unterminated");
  const EPostgresException error = ExpectPostgresError([&] { other->SetActive(true); });
  EXPECT_EQ(error.SQLState(), "08001");
  EXPECT_THAT(error.Message(), ::testing::HasSubstr("invalid ConnectionString"));
}

TEST_F(PostgresProviderTest, ReadOnlyProviderRefusesWritesButReads) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  P().SetReadOnly(true);  // reopens at once
  EXPECT_TRUE(Provider->GetActive());
  const EPostgresException error =
      ExpectPostgresError([&] { Provider->ExecSQL("INSERT INTO t VALUES (1)"); });
  // 25006 is the server's code for a write in a read-only transaction, so the server itself
  // enforces the setting.
  EXPECT_EQ(error.SQLState(), "25006");
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 0);
  // A session setting made outside a transaction outlasts the implicit read-only one.
  Provider->ExecSQL("SET statement_timeout = '3s'");
  // PostgreSQL undoes a plain SET when the transaction around it rolls back, so reading 3s in a
  // later statement shows that it was not lost that way.
  EXPECT_EQ(Provider->OpenSQL("SHOW statement_timeout")->GetAsString("statement_timeout"), "3s");
  EXPECT_THAT(Logged(), ::testing::Contains("SQL SET statement_timeout = '3s'"));
  EXPECT_THAT(Logged(), ::testing::Not(::testing::Contains(::testing::HasSubstr("READ ONLY"))))
      << "the implicit transaction is the provider's own business";
}

TEST_F(PostgresProviderTest, StoredProcedureAndParsedFormsRunNothing) {
  EXPECT_EQ(Provider->ExecStoredProc("p", {}), -1);
  EXPECT_EQ(Provider->OpenStoredProc("p", {}), nullptr);
  EXPECT_EQ(Provider->OpenParsedSQL("SELECT 1", {}), nullptr);
  EXPECT_EQ(Provider->ExecParsedSQL("SELECT 1", {}), -1);
  EXPECT_EQ(Provider->PrepareSQL("SELECT 1"), "");
  // Both stored procedure calls reach the log although they run nothing; the parsed forms and
  // PrepareSQL leave no line.
  EXPECT_THAT(Logged(), ElementsAre("Proc p", "Proc p"));
}

class TPerson : public TObject {
  TAMSORA_CLASS(TPerson, TObject)
  std::int64_t Id = 0;
  std::string Name;
  bool Active = false;
  double Score = 0;
};
// Registration gives the members the names that FillObject matches with columns, so a member left
// out here would keep its default.
TAMSORA_REGISTER_CLASS(TPerson, "Tamsora_Test_Person", [](auto& c) {
  c.Property("Id", &TPerson::Id)
      .Property("Name", &TPerson::Name)
      .Property("Active", &TPerson::Active)
      .Property("Score", &TPerson::Score);
})

TEST_F(PostgresProviderTest, RowsFillObjectsByColumnName) {
  // The id is beyond 32 bits to show a narrowed copy, the column names differ from the property
  // names in case, and the last column has no property and must be passed over without an error.
  InterfacePtr<IDataSet> data = Provider->OpenSQL(
      "SELECT 5000000000::int8 AS id, 'Ada' AS name, true AS active, 2.5::float8 AS score, "
      "'x' AS unmatched");
  TPerson person;
  data->GetRow(0)->FillObject(&person);
  EXPECT_EQ(person.Id, 5000000000);
  EXPECT_EQ(person.Name, "Ada");
  EXPECT_TRUE(person.Active);
  EXPECT_DOUBLE_EQ(person.Score, 2.5);
}

}  // namespace
}  // namespace tamsora::postgres::test
