// The SQL map: statements found by ID without regard to ASCII letter case, and a statement text
// that keeps the letter case it was given (case matters inside SQL literals).
#include "services/sql_map.h"

#include <gtest/gtest.h>

#include <string>

#include "common/interfaced_object.h"

namespace tamsora::services {
namespace {

class SQLMapTest : public ::testing::Test {
 protected:
  SQLMapTest() : Map(common::NewObject<TSQLMap>()), MapReference(Map->XQInterface()) {}

  TSQL& Add(const std::string& id, const std::string& sql) {
    auto& item = dynamic_cast<TSQL&>(*Map->Add());
    item.SetID(id);
    item.SetSQL(sql);
    return item;
  }

  TSQLMap* Map;
  InterfacePtr<IXQInterface> MapReference;
};

TEST_F(SQLMapTest, ANewTextThatDiffersOnlyInLetterCaseReplacesTheStoredOne) {
  TSQL& item = Add("ByName", "  select * from t where name = 'Bob'\r\n");
  EXPECT_EQ(item.GetSQL(), "select * from t where name = 'Bob'");
  item.SetSQL("select * from t where name = 'BOB'");
  EXPECT_EQ(item.GetSQL(), "select * from t where name = 'BOB'");
  // Surrounding blanks alone make no new text.
  item.SetSQL("\tselect * from t where name = 'BOB' ");
  EXPECT_EQ(item.GetSQL(), "select * from t where name = 'BOB'");
}

TEST_F(SQLMapTest, StatementsAreFoundByIDInAnyLetterCaseAndBlankIDsFindNothing) {
  Add("Q1", "select 1");
  Add("Q2", "select 2");
  EXPECT_EQ(Map->GetSQL("q1"), "select 1");
  EXPECT_EQ(Map->GetSQL("Q2"), "select 2");
  EXPECT_EQ(Map->GetSQL("Q3"), "");
  EXPECT_EQ(Map->GetSQL("  "), "");
  EXPECT_EQ(Map->GetSQL(" Q1"), "") << "the ID is matched as passed, not trimmed";
  // Published for the host, by name.
  EXPECT_EQ(InvokeMethod(*Map, "GetSQL", {Variant(std::string("Q2"))}).AsString(), "select 2");
}

}  // namespace
}  // namespace tamsora::services
