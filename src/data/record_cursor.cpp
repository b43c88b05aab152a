/*
 * Keeps a 1-based position with its Bof and Eof flags, which change when a move runs past an end,
 * not on reaching it.
 */
#include "data/record_cursor.h"

#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::data {

void TRecordCursor::Reset() noexcept {
  RecNo_ = 0;
  Bof_ = true;
  Eof_ = true;
}

void TRecordCursor::RecordsAdded() noexcept {
  if (RecNo_ < 1) {
    RecNo_ = 1;
    Bof_ = true;
    Eof_ = false;
  }
}

void TRecordCursor::MoveTo(std::int64_t recNo, std::int32_t recordCount) {
  // Checked in 64 bits, before the narrowing below could alter the number.
  if (recNo < 1 || recNo > recordCount) {
    throw XQException("List index out of bounds (" + std::to_string(recNo) + ")");
  }
  RecNo_ = static_cast<std::int32_t>(recNo);
}

void TRecordCursor::First() noexcept {
  RecNo_ = 1;
  Bof_ = true;
  Eof_ = false;
}

// From record 2 this goes to 1 with Bof unchanged; the next call stays on 1 and sets Bof.
void TRecordCursor::Prior() noexcept {
  if (RecNo_ > 1) {
    --RecNo_;
  } else {
    RecNo_ = 1;
    Bof_ = true;
  }
  Eof_ = false;
}

void TRecordCursor::Last(std::int32_t recordCount) noexcept {
  RecNo_ = recordCount;
  Bof_ = false;
  Eof_ = true;
}

}  // namespace tamsora::data
