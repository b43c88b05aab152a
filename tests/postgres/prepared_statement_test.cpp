// The connection's prepared statements: a bound statement is prepared at its first run and a
// text without parameters at its second, each once (what the server's session holds shows it),
// at most StatementCacheSize of them, none with the cache off; a new session prepares again; a
// schema change (the provider's own, inside a transaction, or another session's) and a DISCARD
// ALL leave every statement returning what its text says now; a text of two statements is
// refused with the cache as without it; a session-mode pooler carries the statements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pooler_fixture.h"

namespace tamsora::postgres::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The texts of the provider's prepared statements in provider's session, in order of text.
std::vector<std::string> PreparedTexts(IDataProvider& provider) {
  InterfacePtr<IDataSet> rows = provider.OpenSQL(
      "SELECT statement FROM pg_prepared_statements WHERE name LIKE 'tamsora\\_%' AND "
      "statement NOT LIKE '%pg_prepared_statements%' ORDER BY statement");
  std::vector<std::string> texts;
  for (rows->First(); !rows->Eof(); rows->Next()) texts.push_back(rows->GetAsString("statement"));
  return texts;
}

constexpr const char* kInsert = "INSERT INTO t VALUES ($1, $2)";
constexpr const char* kLiteral = "SELECT name FROM t WHERE id = 2";

TEST_F(PostgresProviderTest, BoundTextsArePreparedAtOnceAndLiteralTextsAtTheirSecondRun) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text)");
  for (int id = 1; id <= 3; ++id) Provider->ExecSQL(kInsert, {id, "name " + std::to_string(id)});
  EXPECT_THAT(PreparedTexts(*Provider), ElementsAre(kInsert));

  EXPECT_EQ(Provider->OpenSQL(kLiteral)->GetAsString("name"), "name 2");
  EXPECT_THAT(PreparedTexts(*Provider), ElementsAre(kInsert)) << "a text run once stays a text";
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Provider->OpenSQL(kLiteral)->GetAsString("name"), "name 2");
  }
  EXPECT_THAT(PreparedTexts(*Provider), ElementsAre(kInsert, kLiteral));

  // The types of the parameters are part of what is prepared: the same text with a text value
  // is another statement than with an integer.
  EXPECT_EQ(Provider->OpenSQL("SELECT $1 AS v", {5})->GetAsString("v"), "5");
  EXPECT_EQ(Provider->OpenSQL("SELECT $1 AS v", {"five"})->GetAsString("v"), "five");
  EXPECT_EQ(Provider->OpenSQL("SELECT $1 AS v", {5})->GetAsString("v"), "5");
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 3);
}

TEST_F(PostgresProviderTest, TheCacheKeepsItsBoundAndIsOffAtSizeZero) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text)");
  P().SetStatementCacheSize(2);
  const std::vector<std::string> texts = {"SELECT $1::int8 + 1 AS v", "SELECT $1::int8 + 2 AS v",
                                          "SELECT $1::int8 + 3 AS v"};
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(Provider->OpenSQL(texts[i], {10})->GetAsInteger("v"), 11 + static_cast<int>(i));
    }
  }
  EXPECT_THAT(PreparedTexts(*Provider), ElementsAre(texts[1], texts[2]))
      << "the least recently used one was deallocated";

  P().SetStatementCacheSize(0);
  for (int run = 0; run < 3; ++run) Provider->ExecSQL(kInsert, {run, "x"});
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 3);
  EXPECT_THAT(PreparedTexts(*Provider), IsEmpty());
}

TEST_F(PostgresProviderTest, ANewSessionPreparesItsStatementsAgain) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text)");
  Provider->ExecSQL(kInsert, {1, "one"});
  const std::int32_t first = BackendOf(*Provider);
  InterfacePtr<IDataProvider> other = NewProvider();
  other->SetActive(true);
  other->OpenSQL("SELECT pg_terminate_backend(" + std::to_string(first) + ")");

  // The read runs again on a new session; the insert that follows it prepares there anew.
  EXPECT_EQ(Provider->OpenSQL("SELECT name FROM t WHERE id = $1", {1})->GetAsString("name"), "one");
  EXPECT_NE(BackendOf(*Provider), first);
  Provider->ExecSQL(kInsert, {2, "two"});
  EXPECT_THAT(PreparedTexts(*Provider), ElementsAre(kInsert, "SELECT name FROM t WHERE id = $1"));
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 2);
}

TEST_F(PostgresProviderTest, StatementsFollowSchemaChangesAndADiscard) {
  Provider->ExecSQL("CREATE TABLE t (a int)");
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  constexpr const char* kAll = "SELECT * FROM t";
  for (int run = 0; run < 2; ++run) EXPECT_EQ(Provider->OpenSQL(kAll)->GetFieldCount(), 1);

  // The provider's own change, inside its transaction.
  Provider->BeginTransaction();
  Provider->ExecSQL("ALTER TABLE t ADD COLUMN b text DEFAULT 'b'");
  EXPECT_EQ(Provider->OpenSQL(kAll)->GetFieldCount(), 2);
  EXPECT_EQ(Provider->OpenSQL(kAll)->GetAsString("b"), "b");
  Provider->CommitTransaction();

  // Another session's change, outside a transaction.
  InterfacePtr<IDataProvider> other = NewProvider();
  other->SetActive(true);
  other->ExecSQL("ALTER TABLE t ADD COLUMN c int DEFAULT 3");
  EXPECT_EQ(Provider->OpenSQL(kAll)->GetFieldCount(), 3);
  EXPECT_EQ(Provider->OpenSQL(kAll)->GetAsInteger("c"), 3);

  // A discard drops the session's statements, and the next runs prepare them again.
  Provider->ExecSQL("DISCARD ALL");
  for (int run = 0; run < 2; ++run) EXPECT_EQ(Provider->OpenSQL(kAll)->GetFieldCount(), 3);
  EXPECT_THAT(PreparedTexts(*Provider), ElementsAre(kAll));
  EXPECT_THAT(Logged(), ::testing::Each(::testing::Not(::testing::StartsWith("Error"))));
}

TEST_F(PostgresProviderTest, ATextOfTwoStatementsIsRefusedWithTheCacheOnAndRunsNothing) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text)");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(ExpectPostgresError([&] {
                Provider->ExecSQL("INSERT INTO t VALUES ($1, 'x'); DROP TABLE t", {run});
              }).SQLState(),
              "42601");
    EXPECT_EQ(ExpectPostgresError([&] {
                Provider->ExecSQL("INSERT INTO t VALUES (9, 'y'); DROP TABLE t");
              }).SQLState(),
              "42601");
  }
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 0);
}

TEST_F(PostgresProviderTest, AReadOnlyProviderRunsItsPreparedStatementsReadOnly) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text)");
  Provider->ExecSQL(kInsert, {1, "one"});
  InterfacePtr<IDataProvider> reader = NewProvider();
  Object(reader).SetReadOnly(true);
  reader->SetActive(true);
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(reader->OpenSQL("SELECT name FROM t WHERE id = $1", {1})->GetAsString("name"), "one");
    EXPECT_EQ(ExpectPostgresError([&] {
                reader->ExecSQL(kInsert, {run, "w"});
              }).SQLState(),
              "25006");
  }
  EXPECT_THAT(PreparedTexts(*reader), ElementsAre(kInsert, "SELECT name FROM t WHERE id = $1"));
}

TEST_F(PooledProviderTest, ASessionPoolerCarriesTheStatementsAndATransactionPoolerRunsWithout) {
  Provider->ExecSQL("CREATE TABLE t (id int8, name text)");
  // Transaction pooling, one server session for both clients: with the cache off they share
  // it without meeting each other's statements.
  InterfacePtr<IDataProvider> first = NewPooledProvider();
  InterfacePtr<IDataProvider> second = NewPooledProvider();
  first->SetActive(true);
  second->SetActive(true);
  for (int run = 0; run < 3; ++run) {
    first->ExecSQL(kInsert, {run, "first"});
    second->ExecSQL(kInsert, {run, "second"});
  }
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 6);
  EXPECT_THAT(PreparedTexts(*first), IsEmpty());

  // Session pooling: the client keeps its server session, and with it its statements.
  TPgBouncerTestServer sessions(*Server(), TPgBouncerTestServer::TPoolMode::Session);
  ASSERT_TRUE(sessions.Start()) << sessions.Reason();
  InterfacePtr<IDataProvider> pooled = NewProvider();
  Object(pooled).SetHost(sessions.SocketDir());
  Object(pooled).SetPort(std::to_string(TPgBouncerTestServer::kPort));
  pooled->SetActive(true);
  for (int run = 0; run < 3; ++run) pooled->ExecSQL(kInsert, {run, "session"});
  EXPECT_THAT(PreparedTexts(*pooled), ElementsAre(kInsert));
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*)::int AS n FROM t")->GetAsInteger("n"), 9);
}

}  // namespace
}  // namespace tamsora::postgres::test
