// Failures on a real server, each a clear EPostgresException after LogError, with the provider
// usable afterwards: server errors with their SQLSTATE, a wrong password (never shown), an
// unreachable server, a missing client library, a session terminated mid-query or between
// statements (inside a transaction too), a server restart, and a statement timeout. A plain
// read outside a transaction runs again on a new session; nothing that may write does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "postgres_fixture.h"

namespace tamsora::postgres::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Provokes failures on the server that the tests share, and checks the SQLSTATE and text of the
// exception, the log, and whether the same provider can go on. Sessions are mostly lost by ending
// their backend from a second provider, and BackendOf, compared before and after, tells whether a
// new session has taken over. Outside a transaction the provider reconnects by itself; inside one
// it refuses to go on until RollbackTransaction or closing ends the transaction. Tests that change
// the server itself must put it back for those that follow.
TEST_F(PostgresProviderTest, ServerErrorsCarrySqlStateAndMessageAndAreLoggedOnce) {
  Provider->ExecSQL("CREATE TABLE t (id int PRIMARY KEY)");
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  // Drops what the two setup statements logged, so the four entries counted below come from the
  // four failing cases alone.
  Log->Clear();
  struct TCase {
    const char* Sql;
    const char* State;
  } cases[] = {
      {"SELEC 1", "42601"},
      {"SELECT * FROM nowhere", "42P01"},
      {"INSERT INTO t VALUES (1)", "23505"},
      {"SELECT 1 / 0", "22012"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const EPostgresException error = ExpectPostgresError([&] { Provider->OpenSQL(c.Sql); });
    EXPECT_EQ(error.SQLState(), c.State);
    // A server error is told apart by its SQLSTATE; ErrorCode is 0 in all four cases.
    EXPECT_EQ(error.ErrorCode(), 0);
    EXPECT_FALSE(error.ServerMessage().empty());
    EXPECT_THAT(error.Message(), HasSubstr(error.ServerMessage()));
    EXPECT_THAT(error.Message(), HasSubstr(c.Sql));
    EXPECT_THAT(error.Message(), HasSubstr(std::string("[") + c.State + "]"));
  }
  const auto calls = Log->Calls();
  // Four failures give four entries, so a failing statement is not logged a second time beside its
  // error. This is an ASSERT because calls[0] is read next and must exist.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Method, "LogError");
  EXPECT_EQ(calls[0].SQL, "SELEC 1");
  EXPECT_EQ(Provider->OpenSQL("SELECT 2 AS v")->GetAsInteger("v"), 2);
}

TEST_F(PostgresProviderTest, WrongPasswordFailsClearlyAndIsNeverShown) {
  const std::string wrong = "Wrong-Secret-93";
  InterfacePtr<IDataProvider> other = NewProvider();
  TPostgresDataProvider& o = Object(other);
  o.SetLog(LogRef);
  o.SetUser(TPostgresTestServer::kPasswordUser);
  o.SetPassword(wrong);
  const EPostgresException error = ExpectPostgresError([&] { other->SetActive(true); });
  EXPECT_FALSE(other->GetActive());
  EXPECT_EQ(error.SQLState(), "28P01");
  EXPECT_THAT(error.Message(), HasSubstr("password authentication failed"));
  EXPECT_THAT(error.Message(), Not(HasSubstr(wrong)));

  // A password inside the connection string is masked as well.
  o.SetPassword("");
  o.SetConnectionString("password=" + wrong + " connect_timeout=5");
  const EPostgresException again = ExpectPostgresError([&] { other->SetActive(true); });
  EXPECT_THAT(again.Message(), Not(HasSubstr(wrong)));
  // The log is not cleared between the two failed attempts, so this loop covers both.
  for (const hostkit::TDBLogCall& call : Log->Calls()) {
    EXPECT_THAT(call.Text, Not(HasSubstr(wrong)));
  }

  o.SetConnectionString("");
  o.SetPassword(TPostgresTestServer::kPassword);
  // The same object must connect after two failed attempts; nothing they leave behind may stand in
  // the way of corrected settings.
  other->SetActive(true);
  EXPECT_EQ(other->OpenSQL("SELECT current_user AS u")->GetAsString("u"),
            TPostgresTestServer::kPasswordUser);
}

TEST_F(PostgresProviderTest, UnreachableServerFailsClearlyAndLaterSettingsConnect) {
  InterfacePtr<IDataProvider> other = NewProvider();
  TPostgresDataProvider& o = Object(other);
  // libpq takes a host that begins with a slash as the folder of a Unix socket, so this attempt
  // fails without touching the network.
  o.SetHost("/nonexistent-socket-dir");
  const EPostgresException socket = ExpectPostgresError([&] { other->SetActive(true); });
  EXPECT_THAT(socket.Message(), HasSubstr("Failed to connect to the database"));
  EXPECT_THAT(socket.Message(), HasSubstr("/nonexistent-socket-dir"));
  EXPECT_FALSE(other->GetActive());
  // A loopback port where nothing listens, with a bounded wait.
  o.SetHost("127.0.0.1");
  o.SetPort("1");
  o.SetConnectTimeout(2);
  const EPostgresException tcp = ExpectPostgresError([&] { other->SetActive(true); });
  EXPECT_THAT(tcp.Message(), HasSubstr("127.0.0.1"));
  // The failed SetActive left the provider closed. A statement then reports that and does not try
  // to connect by itself, unlike one on an open provider that lost its session.
  const EPostgresException statement = ExpectPostgresError([&] { other->OpenSQL("SELECT 1"); });
  EXPECT_THAT(statement.Message(), HasSubstr("not open"));

  o.SetHost(Server()->SocketDir());
  o.SetPort("");
  other->SetActive(true);
  EXPECT_EQ(other->OpenSQL("SELECT 1 AS v")->GetAsInteger("v"), 1);
}

TEST_F(PostgresProviderTest, ConnectionFailuresKeepTheServersSqlState) {
  // With a limit of 0 the role cannot get a session even with the right password, so the refusal
  // is 53300 and not an authentication error.
  ASSERT_TRUE(Server()->Psql(std::string("ALTER ROLE ") + TPostgresTestServer::kPasswordUser +
                             " CONNECTION LIMIT 0"));
  // Text must occur in the message. In the second case the first host of the list does not exist
  // and the second refuses the role: the state comes from the host that answered, while the
  // message still names the one that did not. When no host answers, the state is 08001.
  struct TCase {
    const char* Name;
    std::string Host;
    const char* User;
    const char* Database;
    const char* State;
    const char* Text;
  } cases[] = {
      {"too many connections", Server()->SocketDir(), TPostgresTestServer::kPasswordUser,
       "postgres", "53300", "too many connections for role"},
      {"the last host that answered", "/nonexistent-socket-dir," + Server()->SocketDir(),
       TPostgresTestServer::kPasswordUser, "postgres", "53300", "/nonexistent-socket-dir"},
      {"no such database", Server()->SocketDir(), "postgres", "nowhere", "3D000",
       "database \"nowhere\" does not exist"},
      {"no server", "/nonexistent-socket-dir", "postgres", "postgres", "08001",
       "/nonexistent-socket-dir"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    InterfacePtr<IDataProvider> other = NewProvider();
    TPostgresDataProvider& o = Object(other);
    o.SetHost(c.Host);
    o.SetUser(c.User);
    o.SetPassword(TPostgresTestServer::kPassword);
    o.SetDatabase(c.Database);
    const EPostgresException error = ExpectPostgresError([&] { other->SetActive(true); });
    EXPECT_EQ(error.SQLState(), c.State);
    EXPECT_THAT(error.Message(), HasSubstr("Failed to connect to the database: "));
    EXPECT_THAT(error.Message(), HasSubstr(c.Text));
    // A LOCATION line and a state before the text, as in "53300: ", belong to libpq's verbose
    // error form. The message for the caller must contain neither.
    EXPECT_THAT(error.Message(), Not(HasSubstr("LOCATION")));
    EXPECT_THAT(error.Message(), Not(HasSubstr(std::string(c.State) + ": ")));
  }
  // A limit of -1 means no limit. Without this step the role would stay locked out for the tests
  // that run later on the same server.
  ASSERT_TRUE(Server()->Psql(std::string("ALTER ROLE ") + TPostgresTestServer::kPasswordUser +
                             " CONNECTION LIMIT -1"));
}

TEST_F(PostgresProviderTest, MissingClientLibraryFailsOnOpenOnly) {
  InterfacePtr<IDataProvider> other = NewProvider();
  // Setting the name loads nothing; the library is loaded when the provider opens. That is why the
  // wrong name fails only at SetActive, and why a corrected one works on the same object.
  Object(other).SetLibName("libpq-not-installed.so.5");
  const EPostgresException error = ExpectPostgresError([&] { other->SetActive(true); });
  // rfind with position 0 looks for a prefix only: it gives 0 when the message starts with this
  // text, and npos otherwise.
  EXPECT_EQ(error.Message().rfind("Load libpq library failed.libpq-not-installed.so.5", 0), 0u)
      << error.Message();
  EXPECT_FALSE(other->GetActive());
  Object(other).SetLibName("libpq.so.5");
  other->SetActive(true);
  EXPECT_TRUE(other->GetActive());
}

TEST_F(PostgresProviderTest, SessionTerminatedMidQueryIsReportedAndTheNextCallReconnects) {
  const std::int32_t before = BackendOf(*Provider);
  const EPostgresException error = ExpectPostgresError(
      [&] { Provider->OpenSQL("SELECT pg_terminate_backend(pg_backend_pid()), pg_sleep(5)"); });
  // The server's reason (57P01) when it arrives before the connection closes, else 08006.
  EXPECT_TRUE(error.SQLState() == "57P01" || error.SQLState() == "08006") << error.Message();
  EXPECT_THAT(error.Message(), HasSubstr("connection to the server was lost"));
  // There is no SetActive in between, so the provider has to open the new session by itself.
  EXPECT_NE(BackendOf(*Provider), before) << "a new session";
  EXPECT_TRUE(Provider->GetActive());
}

// Terminates the session of provider from a session of its own, waiting until it has ended.
void TerminateSessionOf(IDataProvider& provider) {
  InterfacePtr<IDataProvider> killer = NewProvider();
  killer->SetActive(true);
  // The second argument lets pg_terminate_backend wait up to 5000 ms for the backend to be gone.
  // The caller's next statement then meets a session that has ended, not one that is still ending.
  killer->OpenSQL("SELECT pg_terminate_backend($1, 5000)", {BackendOf(provider)});
}

TEST_F(PostgresProviderTest, SessionTerminatedBetweenStatementsIsDetectedAtTheNextOne) {
  TerminateSessionOf(*Provider);
  const EPostgresException error =
      ExpectPostgresError([&] { Provider->ExecSQL("SET application_name = 'next'"); });
  EXPECT_THAT(error.Message(), HasSubstr("connection to the server was lost"));
  EXPECT_EQ(Provider->OpenSQL("SELECT 3 AS v")->GetAsInteger("v"), 3);
}

TEST_F(PostgresProviderTest, ReadOutsideATransactionRunsAgainOnANewSessionAfterALostOne) {
  Provider->ExecSQL("CREATE TABLE t (v int)");
  Provider->ExecSQL("INSERT INTO t VALUES (7)");
  // ReadOnly: the read travels inside an implicit read-only transaction of its own.
  for (const bool readOnly : {false, true}) {
    P().SetReadOnly(readOnly);
    // The reads begin with SELECT, WITH and TABLE, since all three forms must be known as reads
    // and not just the first.
    for (const char* read :
         {"SELECT v FROM t", "WITH r AS (SELECT v FROM t) SELECT v FROM r", "TABLE t"}) {
      SCOPED_TRACE(std::string(read) + (readOnly ? " (ReadOnly)" : ""));
      // Taken while the session is still alive. Each of the six passes then loses the session that
      // the pass before it opened.
      const std::int32_t before = BackendOf(*Provider);
      TerminateSessionOf(*Provider);
      // Cleared after BackendOf and the termination, so that nothing they log counts among the
      // entries checked below.
      Log->Clear();
      EXPECT_EQ(Provider->OpenSQL(read)->GetAsInteger("v"), 7);
      EXPECT_THAT(Logged(), ::testing::ElementsAre(std::string("SQL ") + read))
          << "one statement for the caller, no error";
      EXPECT_NE(BackendOf(*Provider), before);
    }
  }
}

TEST_F(PostgresProviderTest, QueryThatMayWriteIsNeverRunAgainAfterALostSession) {
  Provider->ExecSQL("CREATE TABLE t (v int)");
  Provider->ExecSQL("CREATE SEQUENCE s");
  // Three writes that look like reads in some way: an INSERT that returns rows, a WITH that holds
  // an INSERT, and a SELECT that moves a sequence through a function. The first word alone cannot
  // tell them from the reads of the test above.
  for (const char* write : {"INSERT INTO t VALUES (1) RETURNING v",
                            "WITH d AS (INSERT INTO t VALUES (2) RETURNING v) SELECT v FROM d",
                            "SELECT nextval('s') AS v"}) {
    InterfacePtr<IDataProvider> writer = NewProvider();
    writer->SetActive(true);
    TerminateSessionOf(*writer);
    const EPostgresException error = ExpectPostgresError([&] { writer->OpenSQL(write); });
    EXPECT_THAT(error.Message(), HasSubstr("connection to the server was lost")) << write;
  }
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 0);
  // is_called turns true at the first nextval, and a rollback does not undo that, so it would show
  // even one call. last_value would not help: it is 1 both before and after the first call.
  EXPECT_FALSE(
      Provider->OpenSQL("SELECT is_called FROM s")->FieldByName("is_called")->GetAsBoolean())
      << "nextval never ran";
}

TEST_F(PostgresProviderTest, ReadInsideATransactionIsNotRunAgainAfterALostSession) {
  Provider->BeginTransaction();
  TerminateSessionOf(*Provider);
  // The same SELECT would be repeated outside a transaction. Here a new session would not be part
  // of the transaction the caller began, so the loss is reported.
  const EPostgresException error = ExpectPostgresError([&] { Provider->OpenSQL("SELECT 1"); });
  EXPECT_THAT(error.Message(), HasSubstr("connection to the server was lost"));
  // The provider still counts the transaction as open although the server's side is gone; the
  // caller has to end it with the rollback.
  EXPECT_TRUE(Provider->InTransaction());
  Provider->RollbackTransaction();
}

TEST_F(PostgresProviderTest, LostTransactionMustBeRolledBackBeforeStatementsGoOn) {
  Provider->ExecSQL("CREATE TABLE t (id int)");
  InterfacePtr<IDataProvider> killer = NewProvider();
  killer->SetActive(true);
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (1)");
  killer->OpenSQL("SELECT pg_terminate_backend($1)", {BackendOf(*Provider)});
  // This statement discovers the loss. The next one is refused because the transaction is already
  // known to be lost, which is why its message differs.
  ExpectPostgresError([&] { Provider->ExecSQL("INSERT INTO t VALUES (2)"); });
  // No silent reconnect: the rest of the transaction would run outside it.
  const EPostgresException inside =
      ExpectPostgresError([&] { Provider->ExecSQL("INSERT INTO t VALUES (3)"); });
  EXPECT_THAT(inside.Message(), HasSubstr("inside a transaction"));
  // The first INSERT went with the old session, so the commit must fail and not report success. It
  // also leaves InTransaction true: only the rollback ends the transaction here.
  ExpectPostgresError([&] { Provider->CommitTransaction(); });
  EXPECT_TRUE(Provider->InTransaction());
  Log->Clear();
  Provider->RollbackTransaction();
  // The rollback succeeds without an error in the log, although no server transaction is left to
  // undo.
  EXPECT_THAT(Logged(), ::testing::ElementsAre("Transaction 2"));
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 0);

  // The rollback ended the lost mark: one new session serves the next transaction.
  Provider->BeginTransaction();
  Provider->ExecSQL("INSERT INTO t VALUES (4)");
  // Read inside the transaction and compared after the commit: the same backend shows that no
  // further reconnect came in between.
  const std::int32_t session = BackendOf(*Provider);
  Provider->CommitTransaction();
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM t")->GetAsInteger("n"), 1);
  EXPECT_EQ(BackendOf(*Provider), session);
}

TEST_F(PostgresProviderTest, ClosingAfterALostTransactionEndsItAndReopensClean) {
  InterfacePtr<IDataProvider> killer = NewProvider();
  killer->SetActive(true);
  Provider->BeginTransaction();
  killer->OpenSQL("SELECT pg_terminate_backend($1)", {BackendOf(*Provider)});
  // Makes the provider notice the loss, so that the close below starts from a transaction already
  // marked as lost.
  ExpectPostgresError([&] { Provider->OpenSQL("SELECT 1"); });
  Log->Clear();
  Provider->SetActive(false);
  // Closing first ends the transaction, with the same entry that RollbackTransaction logs in the
  // test above, and then closes.
  EXPECT_THAT(Logged(), ::testing::ElementsAre("Transaction 2", "Close"));
  EXPECT_FALSE(Provider->InTransaction());
  const EPostgresException closed = ExpectPostgresError([&] { Provider->OpenSQL("SELECT 1"); });
  EXPECT_THAT(closed.Message(), HasSubstr("not open")) << "a closed provider does not reconnect";
  Provider->SetActive(true);
  // A lost mark left over from before the close would make this transaction fail.
  Provider->BeginTransaction();
  EXPECT_TRUE(Provider->InTransaction());
  Provider->CommitTransaction();
}

TEST_F(PostgresProviderTest, StatementTimeoutIsAClearErrorAndTheSessionGoesOn) {
  // The setting belongs to the session, so it applies to the later statements of this provider,
  // including the short read at the end.
  Provider->ExecSQL("SET statement_timeout = '200ms'");
  const auto start = std::chrono::steady_clock::now();
  const EPostgresException error =
      ExpectPostgresError([&] { Provider->OpenSQL("SELECT pg_sleep(10)"); });
  // Five seconds lies between the 200 ms limit and the 10 s sleep: a slow machine still passes,
  // but a sleep that ran to its end does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The server cancelled the statement and kept the session, so this must not be taken for a lost
  // connection.
  EXPECT_EQ(error.SQLState(), "57014");
  EXPECT_THAT(error.Message(), Not(HasSubstr("connection to the server was lost")));
  EXPECT_EQ(Provider->OpenSQL("SELECT 4 AS v")->GetAsInteger("v"), 4);
}

// Stops and starts the server of the executable; the tests after it open new sessions.
TEST_F(PostgresProviderTest, ServerRestartIsReportedAndTheProviderReconnectsAfterIt) {
  Server()->Stop();
  // A plain read may run again on a new session, but with the server down none can be opened, so
  // the loss is reported.
  const EPostgresException down = ExpectPostgresError([&] { Provider->OpenSQL("SELECT 1"); });
  EXPECT_THAT(down.Message(), HasSubstr("connection to the server was lost"));
  // The old session is already given up by now, so this call fails while connecting and its
  // message changes.
  const EPostgresException still = ExpectPostgresError([&] { Provider->OpenSQL("SELECT 1"); });
  EXPECT_THAT(still.Message(), HasSubstr("Failed to connect to the database"));
  // An ASSERT, because neither the read below nor the later tests can work without the server.
  ASSERT_TRUE(Server()->Start()) << Server()->Reason();
  // The provider was never closed, so after two failed statements it still connects again without
  // a SetActive.
  EXPECT_EQ(Provider->OpenSQL("SELECT 5 AS v")->GetAsInteger("v"), 5);
}

}  // namespace
}  // namespace tamsora::postgres::test
