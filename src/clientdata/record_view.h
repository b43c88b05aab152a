// TRecordView: which records of a client dataset's store navigation shows, and in what order:
// the records that pass the filter and lie in the range, in index order (store order without an
// index). It holds store positions only, kept current through the dataset's change
// notifications, so no value is copied. Inactive (no index, filter or range) it holds nothing
// and the dataset shows every record in store order.
// Used by one thread at a time together with the store it follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "clientdata/filter_expression.h"
#include "clientdata/record_change.h"
#include "clientdata/record_index.h"
#include "clientdata/record_store.h"

namespace tamsora::clientdata {

class TRecordView {
 public:
  // Orders the records again from store, after a change Update cannot follow (records put back
  // in the middle of the store); nothing while the view is inactive.
  void Refresh(const TRecordStore& store) {
    if (Active()) Rebuild(store);
  }
  bool Active() const { return Index_.has_value() || Filter_ != nullptr || Range_.has_value(); }
  const TRecordIndex* Index() const { return Index_ ? &*Index_ : nullptr; }
  bool HasRange() const { return Range_.has_value(); }

  // Each setting replaces the one before and rebuilds the order from store. SetIndex with
  // nullopt returns to store order and drops the range, which belongs to the index.
  void SetIndex(std::optional<TRecordIndex> index, const TRecordStore& store);
  // filter (nil: none) is not owned and must outlive its use here.
  void SetFilter(const TFilterExpression* filter, const TRecordStore& store);
  // The records from start to end (inclusive, in the index's order), compared on as many
  // leading index fields as each side has values; an empty side is open. Needs an index.
  void SetRange(std::vector<TStoredValue> start, std::vector<TStoredValue> end,
                const TRecordStore& store);
  void ClearRange(const TRecordStore& store);
  // Forgets every setting (a new store was loaded).
  void Reset();

  // The shown records (while active), in order, as store positions.
  const std::vector<std::uint32_t>& Order() const { return Order_; }
  // Where the record at a store position is shown, if it is.
  [[nodiscard]] std::optional<std::size_t> PositionOf(std::size_t storeIndex) const;
  // Whether the record at a store position passes the filter and the range.
  [[nodiscard]] bool Shows(const TRecordStore& store, std::size_t storeIndex) const;
  // Follows one change of the store (see TRecordChange; Reset is ignored, see Reset()).
  void Update(TRecordChange change, std::size_t storeIndex, const TRecordStore& store);

 private:
  struct TRange {
    std::vector<TStoredValue> Start;
    std::vector<TStoredValue> End;
    std::vector<TFieldValue> StartKeys;  // views of Start and End, made once they are in place
    std::vector<TFieldValue> EndKeys;
  };
  void Rebuild(const TRecordStore& store);
  void Insert(const TRecordStore& store, std::size_t storeIndex);
  void Erase(std::size_t storeIndex);

  std::optional<TRecordIndex> Index_;
  const TFilterExpression* Filter_ = nullptr;
  std::optional<TRange> Range_;
  std::vector<std::uint32_t> Order_;
};

}  // namespace tamsora::clientdata
