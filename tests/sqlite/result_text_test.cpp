/*
 * Checks that known result codes give fixed texts and that other codes come back quoted in one
 * common text.
 */
#include <gtest/gtest.h>

#include <string>

#include "sqlite/sqlite_result_text.h"

namespace tamsora::sqlite {
namespace {

TEST(SQLiteResultText, KnownCodesKeepTheirFixedSpelling) {
  struct Case {
    int Code;
    const char* Text;
  };
  const Case cases[] = {
      {0, "Successful result"},
      {5, "The database file is locked"},
      {6, "A table in the database is locked"},
      {14, "Unable to open the database file"},
      {19, "Abort due to contraint violation"},
      {25, "2nd parameter to sqlite3_bind out of range"},
      {26, "File opened that is not a database file"},
      {100, "sqlite3_step() has another row ready"},
      {101, "sqlite3_step() has finished executing"},
  };
  for (const Case& c : cases) EXPECT_EQ(SQLiteResultText(c.Code), c.Text) << c.Code;
}

TEST(SQLiteResultText, EveryOtherCodeIsUnknownWithTheCodeQuoted) {
  // These sit just outside the known codes: 27 follows 26, and 99 and 102 enclose 100 and 101. 261
  // is 256 + 5, so a lookup by the low byte would wrongly give the text of 5.
  for (int code : {27, 99, 102, -1, 261}) {
    EXPECT_EQ(SQLiteResultText(code), "Unknown SQLite Error Code \"" + std::to_string(code) + "\"");
  }
}

}  // namespace
}  // namespace tamsora::sqlite
