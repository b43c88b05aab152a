// TAggregate: one summary over a column of the records a client dataset shows (after its
// filter and range): the count of non-NULL values, their sum, minimum, maximum or average. The
// dataset keeps it current: an appended record is folded in at once, any other change marks it
// stale and the next read recomputes it. Sums of integer fields are exact 64-bit integers
// (a double once they would overflow); sums of doubles and decimals are doubles.
// Used by one thread at a time together with its dataset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "clientdata/record_store.h"
#include "tamsora/variant.h"

namespace tamsora::clientdata {

enum class TAggregateKind : std::uint8_t { Count, Sum, Min, Max, Avg };

class TAggregate {
 public:
  // Throws XQException for Sum and Avg over a field that holds no numbers, and for any kind
  // but Count over a nested dataset field.
  TAggregate(TAggregateKind kind, const TRecordStore& store, std::size_t field);

  TAggregateKind Kind() const { return Kind_; }
  std::size_t Field() const { return Field_; }

  // The value over the records of store at the positions in shown (every record when nil):
  // an Int32 count; Null for a sum, minimum, maximum or average of no values.
  [[nodiscard]] Variant Value(const TRecordStore& store, const std::vector<std::uint32_t>* shown);
  // One more shown record at storeIndex.
  void Fold(const TRecordStore& store, std::size_t storeIndex);
  void MarkStale() { Current_ = false; }

 private:
  void Recompute(const TRecordStore& store, const std::vector<std::uint32_t>* shown);

  TAggregateKind Kind_;
  std::size_t Field_;
  bool Current_ = false;
  std::int64_t Count_ = 0;
  std::int64_t IntegerSum_ = 0;
  bool Overflowed_ = false;  // IntegerSum_ no longer holds the sum; RealSum_ does
  double RealSum_ = 0;
  std::optional<std::size_t> Min_;  // store positions of the extreme values
  std::optional<std::size_t> Max_;
};

}  // namespace tamsora::clientdata
