/*
 * Drives a TRecordCursor, which keeps a record number and the Bof and Eof flags; moves that need
 * an upper limit are given the record count on the call. One test replays strings of moves on a
 * fresh cursor and compares the end state, the other checks the range-checked MoveTo. Records
 * count from 1, and 0 means there is no current record.
 */
#include "data/record_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {
namespace {

using tamsora::test::ThrowsWithMessage;

// The cases fill this by position, so swapping Bof and Eof here would silently change what they
// expect.
struct TCursorState {
  std::int32_t RecNo;
  bool Bof;
  bool Eof;
};

TCursorState StateOf(const TRecordCursor& cursor) {
  return {cursor.RecNo(), cursor.Bof(), cursor.Eof()};
}

// Applies moves ('F'irst, 'N'ext, 'P'rior, 'L'ast, 'A' records added) over three records.
TCursorState AfterMoves(const std::string& moves) {
  constexpr std::int32_t kRecords = 3;
  TRecordCursor cursor;
  for (const char move : moves) {
    switch (move) {
      case 'F':
        cursor.First();
        break;
      case 'N':
        cursor.Next(kRecords);
        break;
      case 'P':
        cursor.Prior();
        break;
      case 'L':
        cursor.Last(kRecords);
        break;
      // 'A' lands here, and so does any letter not listed above.
      default:
        cursor.RecordsAdded();
        break;
    }
  }
  return StateOf(cursor);
}

TEST(RecordCursorTest, MovesStopAtTheEndsAndSetBofAndEofOnlyThere) {
  struct TCase {
    std::string Moves;
    TCursorState Expected;
  };
  const std::vector<TCase> cases = {
      {"", {0, true, true}},
      {"A", {1, true, false}},
      {"AN", {2, false, false}},
      {"ANNN", {3, false, true}},  // a Next past the last record stays on it, at Eof
      {"ANNNN", {3, false, true}},
      {"ANNNP", {2, false, false}},  // a Prior leaves Eof
      {"AP", {1, true, false}},      // a Prior on the first record stays on it, at Bof
      {"AL", {3, false, true}},
      {"ALF", {1, true, false}},
      {"ANA", {2, false, false}},  // more records keep the current one
  };
  for (const TCase& c : cases) {
    const TCursorState state = AfterMoves(c.Moves);
    EXPECT_EQ(state.RecNo, c.Expected.RecNo) << c.Moves;
    EXPECT_EQ(state.Bof, c.Expected.Bof) << c.Moves;
    EXPECT_EQ(state.Eof, c.Expected.Eof) << c.Moves;
  }
}

TEST(RecordCursorTest, CheckedMoveRejectsRecordsOutsideTheCountAndLeavesBofEofAlone) {
  TRecordCursor cursor;
  cursor.RecordsAdded();
  cursor.Last(3);
  cursor.MoveTo(2, 3);
  EXPECT_EQ(cursor.RecNo(), 2);
  EXPECT_FALSE(cursor.Bof());
  // Last set Eof and MoveTo leaves it set even on record 2, where a Prior would have cleared it.
  EXPECT_TRUE(cursor.Eof());
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { cursor.MoveTo(0, 3); }, "List index out of bounds (0)"));
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { cursor.MoveTo(4, 3); }, "List index out of bounds (4)"));
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { cursor.MoveTo(1, 0); }, "List index out of bounds (1)"));
  // The three refused moves, below 1, above the count and into an empty set, did not change the
  // position.
  EXPECT_EQ(cursor.RecNo(), 2);
  cursor.Reset();
  EXPECT_EQ(cursor.RecNo(), 0);
  EXPECT_TRUE(cursor.Bof());
  EXPECT_TRUE(cursor.Eof());
}

}  // namespace
}  // namespace tamsora::data
