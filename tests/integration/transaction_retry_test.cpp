// RunTransaction (tamsora/transaction_retry.h) on a data control of a real host against the
// real server: a lost update under REPEATABLE READ is run again and ends right, a conflict at
// COMMIT is run again, conflicts that keep coming end at the bound with nothing left behind,
// other failures never run again, and the preconditions hold before anything runs.
#include "tamsora/transaction_retry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "provider_scenarios.h"
#include "scenario_support.h"
#include "tamsora/data_control.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::test {
namespace {

constexpr const char* kControlJson = R"(,
    "connection": { "class": "TDBConnection", "ProviderID": "provider" },
    "control": { "class": "TDataControl", "Connection": { "ref": "connection" } } } })";

std::int32_t ValueOf(IDataControl& control, const std::string& sql) {
  return control.GetDataSetBySQL(sql)->GetAsInteger("v");
}

TAMSORA_SCENARIO(TransactionRetryScenario, ConflictsRunAgainUpToTheBound) {
  TProviderHost hosted;
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson() + ", " +
                                hosted.ProviderJson("other") + kControlJson);
  auto control = hosted.Host.GetObject<IDataControl>("control");
  auto other = hosted.Host.GetObject<IDataProvider>("other");
  other->SetActive(true);
  control->ExecuteSQL("CREATE TABLE account (id int PRIMARY KEY, balance int NOT NULL)");
  control->ExecuteSQL("INSERT INTO account VALUES (1, 100)");

  // Another session changes the row after this transaction's snapshot: 40001 at the UPDATE.
  int runs = 0;
  const std::int32_t written = RunTransaction(*control, 3, [&] {
    ++runs;
    control->ExecuteSQL("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    const std::int32_t seen = ValueOf(*control, "SELECT balance AS v FROM account WHERE id = 1");
    if (runs == 1) other->ExecSQL("UPDATE account SET balance = balance + 10 WHERE id = 1");
    control->ExecuteSQL("UPDATE account SET balance = #{Param[0]} WHERE id = 1", {seen - 1});
    return seen - 1;
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(written, 109) << "the second run saw the other session's change";
  EXPECT_EQ(ValueOf(*control, "SELECT balance AS v FROM account"), 109) << "no lost update";
  EXPECT_FALSE(control->InTransaction());

  // A conflict that the server reports at COMMIT (a deferred check), on the first run only.
  control->ExecuteSQL("CREATE TABLE ledger (v int)");
  control->ExecuteSQL("CREATE SEQUENCE commits");
  control->ExecuteSQL(
      "CREATE FUNCTION conflict_once() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF nextval('commits') = 1 THEN RAISE EXCEPTION 'conflict at commit' USING ERRCODE = "
      "'serialization_failure'; END IF; RETURN NULL; END $$");
  control->ExecuteSQL(
      "CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON ledger DEFERRABLE INITIALLY "
      "DEFERRED FOR EACH ROW EXECUTE FUNCTION conflict_once()");
  runs = 0;
  RunTransaction(*control, 2, [&] {
    ++runs;
    control->ExecuteSQL("INSERT INTO ledger VALUES (1)");
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ValueOf(*control, "SELECT count(*) AS v FROM ledger"), 1);

  // Failures that come on every run: conflicts up to the bound, anything else once; every run
  // is rolled back.
  struct TFailureCase {
    const char* Condition;
    std::int32_t Attempts;
    int Runs;
    const char* SqlState;
  };
  const TFailureCase cases[] = {
      {"serialization_failure", 3, 3, "40001"},
      {"deadlock_detected", 2, 2, "40P01"},
      {"unique_violation", 3, 1, "23505"},
      {"serialization_failure", 1, 1, "40001"},
  };
  for (const TFailureCase& c : cases) {
    runs = 0;
    try {
      RunTransaction(*control, c.Attempts, [&] {
        ++runs;
        control->ExecuteSQL("INSERT INTO ledger VALUES (2)");
        control->ExecuteSQL(std::string("DO $$ BEGIN RAISE EXCEPTION 'failed' USING ERRCODE = '") +
                            c.Condition + "'; END $$");
      });
      ADD_FAILURE() << c.Condition << ": no exception";
    } catch (const EPostgresException& error) {
      EXPECT_EQ(error.SQLState(), c.SqlState) << c.Condition;
    }
    EXPECT_EQ(runs, c.Runs) << c.Condition << " with " << c.Attempts << " attempts";
    EXPECT_FALSE(control->InTransaction()) << c.Condition;
    EXPECT_EQ(ValueOf(*control, "SELECT count(*) AS v FROM ledger WHERE v = 2"), 0) << c.Condition;
  }

  // Refused before anything runs: a bound out of range, a transaction open already.
  runs = 0;
  const auto work = [&] { ++runs; };
  for (const std::int32_t attempts : {0, -1, kMaxTransactionAttempts + 1}) {
    EXPECT_THROW(RunTransaction(*control, attempts, work), Exception) << attempts;
  }
  control->BeginTransaction();
  EXPECT_THROW(RunTransaction(*control, 2, work), Exception);
  EXPECT_TRUE(control->InTransaction()) << "the caller's transaction is left to the caller";
  control->RollbackTransaction();
  EXPECT_EQ(runs, 0);
}

class TransactionRetryOnTheServer : public ProviderScenarioTest {};

TEST_P(TransactionRetryOnTheServer, ConflictsRunAgainUpToTheBoundAndNothingElseDoes) {
  EXPECT_TRUE(RunOnProvider("TransactionRetryScenario.ConflictsRunAgainUpToTheBound"));
}

INSTANTIATE_TEST_SUITE_P(Server, TransactionRetryOnTheServer, kServerProviders, ProviderTestName);

}  // namespace
}  // namespace tamsora::test
