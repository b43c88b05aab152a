// TRecordCursor: the position of a result set's cursor (1-based RecNo, Bof, Eof) and the rules
// by which First, Next, Prior, Last and SetRecNo move it over a given number of records. It
// holds no records; its owner passes the record count and moves it only while it has records
// (an empty result set leaves the cursor as it is). Used by one thread at a time, with its
// owner; it takes no lock.
#pragma once

#include <cstdint>

namespace tamsora::data {

class TRecordCursor {
 public:
  // RecNo 0, Bof and Eof True: the cursor of a result set without records.
  TRecordCursor() = default;

  [[nodiscard]] std::int32_t RecNo() const noexcept { return RecNo_; }
  [[nodiscard]] bool Bof() const noexcept { return Bof_; }
  [[nodiscard]] bool Eof() const noexcept { return Eof_; }

  // Back to the state of a result set without records.
  void Reset() noexcept;
  // Records arrived: makes the first one current (Bof True, Eof False) when none was.
  void RecordsAdded() noexcept;
  // Makes recNo current, leaving Bof and Eof alone. Throws XQException
  // "List index out of bounds (<recNo>)" outside 1 to recordCount.
  void MoveTo(std::int64_t recNo, std::int32_t recordCount);

  // The moves of a result set with records (recordCount > 0).
  void First() noexcept;
  void Next(std::int32_t recordCount) noexcept {
    Bof_ = false;
    if (RecNo_ < recordCount) {
      ++RecNo_;
    } else {
      RecNo_ = recordCount;
      Eof_ = true;
    }
  }
  void Prior() noexcept;
  void Last(std::int32_t recordCount) noexcept;

 private:
  std::int32_t RecNo_ = 0;
  bool Bof_ = true;
  bool Eof_ = true;
};

}  // namespace tamsora::data
