// Applying a client dataset's changes to a real table, on both providers: an encrypted SQLite
// file through the real SQLCipher library, and a real PostgreSQL server started for this
// executable (the server-database tests' own fixture). A second provider on the same database plays
// the other user.
#include "services/change_apply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clientdata/client_data_set.h"
#include "common/interfaced_object.h"
#include "postgres/postgres_data_provider.h"
#include "postgres_fixture.h"
#include "sqlite/sqlite_data_provider.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::services {
namespace {

using clientdata::TClientDataSet;
using clientdata::TFieldType;
using postgres::test::Server;
using postgres::test::ServerMissingReason;

// The test parameter: each test of the fixture runs once for each provider.
enum class TKind { SQLite, Postgres };

// Provider applies the changes, while Other reads the results and plays the second user. Both are
// separate connections to one database, so what Other sees has really been committed.
class ApplyUpdatesTest : public ::testing::TestWithParam<TKind> {
 protected:
  // Besides the framework's own call, tests call this at the top of their loops to start each
  // round from the same three rows. It therefore has to clear what an earlier round left behind.
  void SetUp() override {
    // Comes first because NewProvider uses the server without checking it; a skip here also keeps
    // the test body from running.
    if (GetParam() == TKind::Postgres && Server() == nullptr) GTEST_SKIP() << ServerMissingReason();
    // On a repeated call the assignment drops the references to the previous round's providers.
    Provider = NewProvider();
    Other = NewProvider();
    Provider->SetActive(true);
    Other->SetActive(true);
    if (Postgres()) {
      // Dropping the schema with CASCADE removes whatever tables and sequences a test made, so
      // nothing has to be listed by name.
      Provider->ExecSQL("DROP SCHEMA public CASCADE");
      Provider->ExecSQL("CREATE SCHEMA public");
    } else {
      // The file in Temp outlives a round, so the tables are dropped one by one. Dropping item
      // also makes SQLite forget its AUTOINCREMENT counter.
      Provider->ExecSQL("DROP TABLE IF EXISTS item");
      Provider->ExecSQL("DROP TABLE IF EXISTS \"odd \"\"t\"\" x\"");
    }
    Provider->ExecSQL(std::string("CREATE TABLE item (id ") +
                      (Postgres() ? "serial PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT") +
                      ", name TEXT NOT NULL, qty INTEGER, note TEXT DEFAULT 'fresh')");
    // The ids are given explicitly so that tests can name rows 1, 2 and 3.
    Provider->ExecSQL(
        "INSERT INTO item (id, name, qty, note) VALUES (1, 'a', 10, 'x'), (2, 'b', 20, 'y'), "
        "(3, 'c', 30, 'z')");
    // Explicit ids do not advance a serial column's sequence. Without this the next numbered row
    // would get 1 and collide; with it the next is 4, as in SQLite. setval is a SELECT that
    // returns a row, hence OpenSQL.
    if (Postgres()) (void)Provider->OpenSQL("SELECT setval('item_id_seq', 3)");
  }

  bool Postgres() const { return GetParam() == TKind::Postgres; }

  // Returns a configured but inactive provider; SetUp activates it. The new object goes into an
  // InterfacePtr before any setter runs, so it is released even if one throws.
  InterfacePtr<IDataProvider> NewProvider() {
    if (GetParam() == TKind::SQLite) {
      auto* object = common::NewObject<sqlite::TSQLiteDataProvider>();
      InterfacePtr<IDataProvider> provider(static_cast<IDataProvider*>(object));
      object->SetLibName(tamsora::test::kSqlCipherLibrary);
      // Each call names the same file and key, which makes Provider and Other two connections to
      // one database.
      object->SetDataBaseFile(Temp.File("apply.db"));
      object->SetPassword("apply-key");
      return provider;
    }
    auto* object = common::NewObject<postgres::TPostgresDataProvider>();
    InterfacePtr<IDataProvider> provider(static_cast<IDataProvider*>(object));
    // A directory as host makes the PostgreSQL client connect through the Unix socket in it
    // instead of over TCP.
    object->SetHost(Server()->SocketDir());
    object->SetDatabase("postgres");
    object->SetUser("postgres");
    return provider;
  }

  // The table's rows, "id|name|qty|note" in id order.
  std::vector<std::string> Table() {
    // Read through Other, so rows that Provider has written but not committed do not show up.
    std::vector<std::string> rows;
    InterfacePtr<IDataSet> data =
        Other->OpenSQL("SELECT id, name, qty, note FROM item ORDER BY id");
    if (data->IsEmpty()) return rows;
    for (data->First(); !data->Eof(); data->Next()) {
      rows.push_back(data->GetAsString("id") + "|" + data->GetAsString("name") + "|" +
                     data->GetAsString("qty") + "|" + data->GetAsString("note"));
    }
    return rows;
  }

  // The table read into d, unchanged, logging from here on.
  void Load(TClientDataSet& d) {
    // The order fixes the indexes used throughout: 0 is id, 1 name, 2 qty and 3 note.
    d.AddFieldDef("id", TFieldType::ftInteger);
    d.AddFieldDef("name", TFieldType::ftString, 20);
    d.AddFieldDef("qty", TFieldType::ftInteger);
    d.AddFieldDef("note", TFieldType::ftString, 20);
    d.CreateDataSet();
    InterfacePtr<IDataSet> data =
        Provider->OpenSQL("SELECT id, name, qty, note FROM item ORDER BY id");
    for (data->First(); !data->Eof(); data->Next()) {
      d.Append();
      d.Field(0).SetAsInteger(data->GetAsInteger("id"));
      d.Field(1).SetAsString(data->GetAsString("name"));
      d.Field(2).SetAsInteger(data->GetAsInteger("qty"));
      d.Field(3).SetAsString(data->GetAsString("note"));
      d.Post();
    }
    // Makes the loaded rows the unchanged base. If they stayed logged as inserts, an apply would
    // try to insert rows the table already has.
    d.MergeChangeLog();
    d.SetLogChanges(true);
  }

  // Leaves the cursor on the record with this id, which is how the edit helpers choose their row.
  // FAIL only works in a function returning void, so the result is the cursor position alone.
  static void Locate(TClientDataSet& d, std::int32_t id) {
    for (d.First(); !d.Eof(); d.Next()) {
      if (d.Field(0).GetAsInteger() == id) return;
    }
    FAIL() << "no record " << id;
  }

  static void SetQty(TClientDataSet& d, std::int32_t id, std::int32_t qty) {
    Locate(d, id);
    d.Edit();
    d.Field(2).SetAsInteger(qty);
    d.Post();
  }

  static void Remove(TClientDataSet& d, std::int32_t id) {
    Locate(d, id);
    d.Delete();
  }

  // An appended record with only a name and a quantity: the table numbers it and fills note.
  static void AddNamed(TClientDataSet& d, const std::string& name, std::int32_t qty,
                       std::int32_t id = 0) {
    d.Append();
    // 0 means no key: the field is left untouched and the table assigns the number. A given id is
    // sent as it is, which lets a test provoke a duplicate.
    if (id != 0) d.Field(0).SetAsInteger(id);
    d.Field(1).SetAsString(name);
    d.Field(2).SetAsInteger(qty);
    d.Post();
  }

  // Declared before the providers and so destroyed after them, once their references to the
  // database in it are gone.
  tamsora::test::TempDir Temp;
  InterfacePtr<IDataProvider> Provider;
  InterfacePtr<IDataProvider> Other;
};

const std::vector<std::string> kSeed = {"1|a|10|x", "2|b|20|y", "3|c|30|z"};

// Every kind of change, saved in the middle of the session as a packet of each form, reloaded
// and applied: the table gets them, the dataset gets the numbered key and the default back.
TEST_P(ApplyUpdatesTest, EveryChangeKindThroughAPacketReachesTheTable) {
  // Xml and Binary carry the whole dataset with its change log, Delta comes from DeltaXML; all
  // three must lead to the same result.
  enum class TForm { Xml, Binary, Delta };
  for (const TForm form : {TForm::Xml, TForm::Binary, TForm::Delta}) {
    SCOPED_TRACE(static_cast<int>(form));
    SetUp();
    TClientDataSet d;
    Load(d);
    SetQty(d, 2, 21);
    Remove(d, 3);
    AddNamed(d, "d", 40);
    TClientDataSet reloaded;
    if (form == TForm::Xml) reloaded.SetXMLData(d.GetXMLData());
    if (form == TForm::Binary) reloaded.SetData(d.GetData());
    if (form == TForm::Delta) reloaded.SetXMLData(d.DeltaXML());
    // The update, the delete and the insert must all have survived the packet, or the apply below
    // would prove little.
    ASSERT_EQ(reloaded.ChangeCount(), 3);
    const TApplyReport report = ApplyUpdates(reloaded, *Provider, "item", 0);
    // The message is only built when the check fails, that is when Errors is not empty, so front()
    // is valid there.
    EXPECT_TRUE(report.Errors.empty()) << report.Errors.front().Reason;
    EXPECT_FALSE(report.RolledBack);
    EXPECT_EQ(report.Applied, 3);
    // Row 2 has its new quantity, row 3 is gone and "d" got 4: neither a sequence nor
    // AUTOINCREMENT hands out the deleted 3 again.
    EXPECT_EQ(Table(), (std::vector<std::string>{"1|a|10|x", "2|b|21|y", "4|d|40|fresh"}));
    EXPECT_EQ(reloaded.ChangeCount(), 0);
    // The inserted record was appended, so it is the last one.
    reloaded.Last();
    EXPECT_EQ(reloaded.Field(0).GetAsInteger(), 4) << "the key the table gave";
    EXPECT_EQ(reloaded.Field(3).GetAsString(), "fresh") << "the table's default";
    // No row of the packet carries a change mark any more, which agrees with the count of 0.
    EXPECT_EQ(reloaded.GetXMLData().find("RowState"), std::string::npos);
  }
}

// Another user changed row 2 between read and apply; whether the dataset's own change of row
// 2 still applies depends on what the apply compares.
TEST_P(ApplyUpdatesTest, ConflictModesAgainstAConcurrentWriter) {
  // Each row pairs another user's statement with a check mode. The dataset changes only qty, so a
  // foreign change of note matters only to AllOriginal, and one of qty to KeyAndChanged as well.
  // KeyOnly overwrites both, but even it conflicts when the row has gone.
  const struct {
    const char* Writer;
    TConflictCheck Check;
    bool Conflict;
  } cases[] = {
      {"UPDATE item SET note = 'other' WHERE id = 2", TConflictCheck::KeyOnly, false},
      {"UPDATE item SET note = 'other' WHERE id = 2", TConflictCheck::KeyAndChanged, false},
      {"UPDATE item SET note = 'other' WHERE id = 2", TConflictCheck::AllOriginal, true},
      {"UPDATE item SET qty = 99 WHERE id = 2", TConflictCheck::KeyOnly, false},
      {"UPDATE item SET qty = 99 WHERE id = 2", TConflictCheck::KeyAndChanged, true},
      {"UPDATE item SET qty = 99 WHERE id = 2", TConflictCheck::AllOriginal, true},
      {"DELETE FROM item WHERE id = 2", TConflictCheck::KeyOnly, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Writer) + " / " + std::to_string(static_cast<int>(c.Check)));
    SetUp();
    TClientDataSet d;
    Load(d);
    // A change that succeeds, logged before the conflicting one, so that a rollback has something
    // to undo.
    Remove(d, 1);
    SetQty(d, 2, 21);
    Other->ExecSQL(c.Writer);
    // Taken after the other user's statement: a rollback must undo the apply, not that write.
    const std::vector<std::string> before = Table();
    const std::string packet = d.GetXMLData();
    const TApplyReport report = ApplyUpdates(d, *Provider, "item", 0, c.Check);
    if (!c.Conflict) {
      EXPECT_TRUE(report.Errors.empty());
      EXPECT_EQ(report.Applied, 2);
      EXPECT_EQ(d.ChangeCount(), 0);
      continue;
    }
    ASSERT_EQ(report.Errors.size(), 1U);
    EXPECT_TRUE(report.RolledBack);
    EXPECT_EQ(report.Errors[0].Reason, kConflictReason);
    EXPECT_EQ(report.Errors[0].Kind, TChangeKind::Update);
    // Original holds the quantity as the dataset read it, 20, even where the other user has since
    // written 99; Current holds the dataset's own new value.
    EXPECT_EQ(report.Errors[0].Original[2].AsInteger(), 20);
    EXPECT_EQ(report.Errors[0].Current[2].AsInteger(), 21);
    EXPECT_EQ(Table(), before) << "the delete of row 1 was rolled back with it";
    EXPECT_EQ(d.GetXMLData(), packet) << "the change log is as it was";
    EXPECT_EQ(d.ChangeCount(), 2);
  }
}

// A conflict and a database error (a key that is taken) among good changes: up to maxErrors
// the good ones are committed and the failed ones stay pending; past it nothing is written.
TEST_P(ApplyUpdatesTest, MaxErrorsDecidesBetweenGoingOnAndRollingBack) {
  // 0 and 1 are too few for the two failures below, 2 is just enough, and -1 sets no limit.
  for (const std::int32_t maxErrors : {0, 1, 2, -1}) {
    SCOPED_TRACE(maxErrors);
    SetUp();
    TClientDataSet d;
    Load(d);
    SetQty(d, 2, 21);
    Remove(d, 3);
    // Id 1 is taken, so the database itself rejects this insert; the one after it, with 7, is
    // free.
    AddNamed(d, "dup", 1, 1);
    AddNamed(d, "e", 50, 7);
    // Row 2 vanishes after it was read, which turns the logged update of it into a conflict.
    Other->ExecSQL("DELETE FROM item WHERE id = 2");
    const std::vector<std::string> before = Table();
    const std::string packet = d.GetXMLData();
    const TApplyReport report = ApplyUpdates(d, *Provider, "item", maxErrors);
    if (maxErrors == 0 || maxErrors == 1) {
      EXPECT_TRUE(report.RolledBack);
      // The apply stops at the first error past the limit: one error for a limit of 0, two for 1.
      EXPECT_EQ(report.Errors.size(), static_cast<std::size_t>(maxErrors) + 1);
      EXPECT_EQ(Table(), before);
      EXPECT_EQ(d.GetXMLData(), packet);
      continue;
    }
    EXPECT_FALSE(report.RolledBack);
    ASSERT_EQ(report.Errors.size(), 2U);
    EXPECT_EQ(report.Errors[0].Reason, kConflictReason);
    EXPECT_EQ(report.Errors[1].Kind, TChangeKind::Insert);
    EXPECT_NE(report.Errors[1].Reason, kConflictReason) << "the database's own error";
    EXPECT_EQ(report.Applied, 2);
    // Row 2 was deleted by the other user, row 3 by the applied delete, and 7 is the insert that
    // went through.
    EXPECT_EQ(Table(), (std::vector<std::string>{"1|a|10|x", "7|e|50|fresh"}));
    EXPECT_EQ(d.ChangeCount(), 2) << "the failed rows stay pending";
    // Cancelling undoes only what is still pending: the edit of row 2 and the insert of "dup". The
    // delete of 3 was applied, so that record does not come back.
    d.CancelUpdates();
    EXPECT_EQ(d.RecordCount(), 3) << "1, 2 as read, and 7 as written";
  }
}

// Names that are no plain identifiers reach the statements quoted; a table without a primary
// key is keyed by the fields marked InKey.
TEST_P(ApplyUpdatesTest, QuotedNamesAndKeyFieldsOfATableWithoutPrimaryKey) {
  // Doubled quotes stand for one inside a quoted SQL name: the table is called odd "t" x and its
  // second column na"me.
  Provider->ExecSQL("CREATE TABLE \"odd \"\"t\"\" x\" (\"the id\" INTEGER, \"na\"\"me\" TEXT)");
  Provider->ExecSQL("INSERT INTO \"odd \"\"t\"\" x\" VALUES (1, 'one'), (2, 'two')");
  TClientDataSet d;
  d.AddFieldDef("the id", TFieldType::ftInteger);
  d.AddFieldDef("na\"me", TFieldType::ftString, 10);
  d.CreateDataSet();
  for (const auto& [id, name] : {std::pair{1, "one"}, std::pair{2, "two"}}) {
    d.Append();
    d.Field(0).SetAsInteger(id);
    d.Field(1).SetAsString(name);
    d.Post();
  }
  d.MergeChangeLog();
  d.SetLogChanges(true);
  d.First();
  d.Edit();
  d.Field(1).SetAsString("uno");
  d.Post();
  // The plain table name is passed in and the message shows it quoted. With neither a primary key
  // nor a marked field, the apply throws instead of guessing which row to update.
  EXPECT_TRUE(tamsora::test::ThrowsWithPrefix<XQException>(
      [&] { (void)ApplyUpdates(d, *Provider, "odd \"t\" x", 0, TConflictCheck::KeyOnly); },
      "ApplyUpdates: \"odd \"\"t\"\" x\" has no primary key"));
  // Marking the field after the edit was logged is enough, as the same pending change now goes
  // through.
  d.FieldDefs()[0].InKey = true;
  const TApplyReport report = ApplyUpdates(d, *Provider, "odd \"t\" x", 0, TConflictCheck::KeyOnly);
  EXPECT_TRUE(report.Errors.empty());
  InterfacePtr<IDataSet> row =
      Other->OpenSQL("SELECT \"na\"\"me\" AS n FROM \"odd \"\"t\"\" x\" WHERE \"the id\" = 1");
  EXPECT_EQ(row->GetAsString("n"), "uno");
}

// The last argument turns the parameter into a readable test name; without it the two runs would
// be called 0 and 1. Such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothProviders, ApplyUpdatesTest,
                         ::testing::Values(TKind::SQLite, TKind::Postgres), [](const auto& info) {
                           return info.param == TKind::SQLite ? "SQLite" : "Postgres";
                         });

}  // namespace
}  // namespace tamsora::services
