// tamsora apply, run as a user runs it: a packet file with pending changes written to a table
// of the sample's encrypted database, with the report on stdout and the exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tool_test.h"

namespace tamsora::test {
namespace {

// Row 1 was read as (1, 'a') and edited to 'A' (its before-image, then its new version), and
// row (5, 'e') was appended.
constexpr const char* kPendingPacket =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"id\" fieldtype=\"i4\"/><FIELD attrname=\"name\" fieldtype=\"string\" "
    "WIDTH=\"10\"/></FIELDS><PARAMS CHANGE_LOG=\"2 1 8 3 0 4\"/></METADATA><ROWDATA>"
    "<ROW RowState=\"1\" id=\"1\" name=\"a\"/><ROW RowState=\"8\" id=\"1\" name=\"A\"/>"
    "<ROW RowState=\"4\" id=\"5\" name=\"e\"/></ROWDATA></DATAPACKET>";

TEST_F(ToolTest, ApplyWritesThePendingChangesOfAPacketOrRollsBackOnAConflict) {
  ASSERT_EQ(OnShop("exec", {"create table t (id integer primary key, name text)",
                            "insert into t values (1, 'a'), (2, 'b')"})
                .ExitCode,
            0);
  const std::string file = Temp.File("pending.xml");
  std::ofstream(file) << kPendingPacket;
  const auto applied = OnShop("apply", {"--table", "t", file});
  EXPECT_EQ(applied.ExitCode, 0) << applied.Err;
  EXPECT_EQ(applied.Out, "applied 2 rows\n");
  const auto rows = OnShop("query", {"select id, name from t order by id", "--format", "csv"});
  EXPECT_EQ(rows.Out, "id,name\r\n1,A\r\n2,b\r\n5,e\r\n");

  // Applied again, row 1 no longer holds what the packet read: with no failure allowed,
  // nothing is written and the failed row is reported with its values.
  const auto again = OnShop("apply", {"--table", "t", file});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(again.Out,
            "failed update of record 1 was ('1', 'a') now ('1', 'A'): The row was changed or "
            "deleted since it was read (no row matched)\n"
            "rolled back: 1 rows failed, nothing was written\n");
  // With one allowed, the taken key fails as well and everything still rolls back.
  const auto twoFailures = OnShop("apply", {"--table", "t", "--max-errors", "1", file});
  EXPECT_EQ(twoFailures.ExitCode, 1);
  EXPECT_NE(twoFailures.Out.find("failed insert of record 2 now ('5', 'e'): "), std::string::npos)
      << twoFailures.Out;
  EXPECT_NE(twoFailures.Out.find("rolled back: 2 rows failed, nothing was written\n"),
            std::string::npos)
      << twoFailures.Out;
  EXPECT_EQ(OnShop("query", {"select id, name from t order by id", "--format", "csv"}).Out,
            rows.Out);
  // Comparing the key alone, the update goes through; the taken key still fails, within the limit.
  const auto keyOnly =
      OnShop("apply", {"--table", "t", "--conflict", "key", "--max-errors", "1", file});
  EXPECT_EQ(keyOnly.ExitCode, 1);
  EXPECT_NE(keyOnly.Out.find("applied 1 rows, 1 failed\n"), std::string::npos) << keyOnly.Out;
}

TEST_F(ToolTest, ApplyStartsOnADatabaseFileAndReadsThePacketFromStandardInput) {
  const std::string database = Temp.File("plain.db");
  ASSERT_EQ(Tool({"exec", "-q", database, "create table t (id integer primary key, name text)",
                  "insert into t values (1, 'a')"})
                .ExitCode,
            0);
  const auto applied = Tool({"apply", database, "--table", "t", "-"}, {}, kPendingPacket);
  EXPECT_EQ(applied.ExitCode, 0) << applied.Err;
  EXPECT_EQ(applied.Out, "applied 2 rows\n");
  EXPECT_EQ(Tool({"query", database, "--format", "csv", "select id, name from t order by id"}).Out,
            "id,name\r\n1,A\r\n5,e\r\n");
  const auto missing = Tool({"apply", database, "--table", "t"});
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_NE(missing.Err.find("the packet file"), std::string::npos) << missing.Err;
}

}  // namespace
}  // namespace tamsora::test
