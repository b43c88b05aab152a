// A facade transaction on SQLite that the engine rolls back by itself (writes beyond a file-size
// limit fail as on a full disk): the statements the caller goes on with do not commit on their
// own, and the facade's commit does not report the lost rows as committed. The scenario runs in
// a child process of its own, whose file size it limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/file_size_limit.h"
#include "provider_scenarios.h"
#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_control.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::test {
namespace {

constexpr const char* kLost =
    "Error executing SQL: the transaction was rolled back by the database";

std::int64_t RowsOf(IDataControl& control, const std::string& table) {
  return control.GetDataSetBySQL("select count(*) as n from " + table)->GetAsInteger("n");
}

TAMSORA_SCENARIO(DataControlEngineRollbackScenario, NothingOfTheLostTransactionIsCommitted) {
  TProviderHost hosted(TProviderKind::SQLite);
  hosted.Host.LoadConfiguration("{ \"objects\": { " + hosted.ProviderJson() + R"(,
      "connection": { "class": "TDBConnection", "ProviderID": "provider" },
      "control": { "class": "TDataControl", "Connection": { "ref": "connection" } } } })");
  auto control = hosted.Host.GetObject<IDataControl>("control");
  control->ExecuteSQL("create table items (name text)");
  control->ExecuteSQL("create table big (v blob)");
  control->BeginTransaction();
  control->ExecuteSQL("pragma cache_size = 4");  // the transaction's pages go to the file early
  control->ExecuteSQL("insert into items values ('A')");
  for (int row = 0; row < 30; ++row)
    control->ExecuteSQL("insert into big values (randomblob(3000))");
  ASSERT_TRUE(platform::LimitFileSize(40000));
  EXPECT_THROW(control->ExecuteSQL("insert into big select randomblob(3000) from big"),
               ESqliteException);
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] { control->ExecuteSQL("insert into items values ('C')"); }, kLost));
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] { control->CommitTransaction(); },
      "Error committing the transaction: the transaction was rolled back by the database"))
      << "the commit reported rows as committed that are gone";
  ASSERT_TRUE(platform::LimitFileSize(std::numeric_limits<std::uint64_t>::max()));
  control->RollbackTransaction();  // whatever the facade still holds of the transaction
  EXPECT_FALSE(control->InTransaction());
  EXPECT_EQ(RowsOf(*control, "items"), 0) << "a statement of the lost transaction was committed";
  EXPECT_EQ(RowsOf(*control, "big"), 0);

  // The provider goes on: the next transaction commits.
  control->BeginTransaction();
  control->ExecuteSQL("insert into items values ('next')");
  control->CommitTransaction();
  EXPECT_EQ(RowsOf(*control, "items"), 1);
}

TEST(DataControlOnSQLite, NothingOfATransactionTheEngineRolledBackIsCommitted) {
  EXPECT_TRUE(
      RunScenario("DataControlEngineRollbackScenario.NothingOfTheLostTransactionIsCommitted"));
}

}  // namespace
}  // namespace tamsora::test
