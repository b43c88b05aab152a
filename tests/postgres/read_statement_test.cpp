// Which query texts count as plain reads, the ones a lost connection may run again: reads in
// their usual shapes, and every shape that may write (a data-modifying clause anywhere, a
// sequence call, SELECT INTO, a text that does not open with a reading word).
#include "postgres/read_statement.h"

#include <gtest/gtest.h>

namespace tamsora::postgres::test {
namespace {

struct TReadCase {
  const char* Sql;
  bool PlainRead;
};

TEST(ReadStatement, OnlyTextsThatCannotWriteArePlainReads) {
  const TReadCase cases[] = {
      {"SELECT 1", true},
      {"  select id, name FROM t WHERE id = $1", true},
      {"-- the totals\n/* of /* nested */ today */ (SELECT sum(v) FROM t)", true},
      {"VALUES (1), (2)", true},
      {"TABLE t", true},
      {"SHOW server_version", true},
      {"WITH recent AS (SELECT * FROM t) SELECT * FROM recent", true},
      {"SELECT 'inserted' AS state", true},
      {"INSERT INTO t VALUES (1) RETURNING id", false},
      {"WITH gone AS (DELETE FROM t RETURNING *) SELECT * FROM gone", false},
      {"WITH x AS (UPDATE t SET v = 1 RETURNING v) SELECT v FROM x", false},
      {"SELECT nextval('orders_id_seq')", false},
      {"select SetVal('s', 5)", false},
      {"SELECT * INTO copy_of_t FROM t", false},
      {"SELECT * FROM t FOR UPDATE", false},
      {"UPDATE t SET v = 2", false},
      {"DELETE FROM t", false},
      {"MERGE INTO t USING s ON t.id = s.id WHEN MATCHED THEN DELETE", false},
      {"COPY t TO STDOUT", false},
      {"CALL do_work()", false},
      {"EXPLAIN ANALYZE DELETE FROM t", false},
      {"DO $$ BEGIN END $$", false},
      {"SELECT 'a word: delete'", false},  // conservative: any writing word counts
      {"'SELECT'", false},
      {"", false},
      {"-- only a comment", false},
      {"/* unterminated SELECT", false},
  };
  for (const TReadCase& c : cases) {
    EXPECT_EQ(IsPlainRead(c.Sql), c.PlainRead) << c.Sql;
  }
}

}  // namespace
}  // namespace tamsora::postgres::test
