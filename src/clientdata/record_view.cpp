/*
 * Maintains a list of store positions that pass the filter and range, sorted by the index if there
 * is one. Changing a setting rebuilds the whole list, while Update adjusts it for a single store
 * change; both decide through Shows, so they agree on what is visible. Update relies on the list
 * already being in order.
 */
#include "clientdata/record_view.h"

#include <algorithm>

namespace tamsora::clientdata {

namespace {

std::vector<TFieldValue> ViewsOf(const std::vector<TStoredValue>& values) {
  std::vector<TFieldValue> views;
  views.reserve(values.size());
  for (const TStoredValue& value : values) views.push_back(ViewOf(value));
  return views;
}

}  // namespace

void TRecordView::SetIndex(std::optional<TRecordIndex> index, const TRecordStore& store) {
  Index_ = std::move(index);
  // Dropped before the rebuild, which would otherwise test records against keys meant for the
  // former index.
  Range_.reset();
  Rebuild(store);
}

void TRecordView::SetFilter(const TFilterExpression* filter, const TRecordStore& store) {
  Filter_ = filter;
  Rebuild(store);
}

void TRecordView::SetRange(std::vector<TStoredValue> start, std::vector<TStoredValue> end,
                           const TRecordStore& store) {
  Range_ = TRange{std::move(start), std::move(end), {}, {}};
  // The keys are taken from the stored vectors, because the parameters have been moved from by
  // now.
  Range_->StartKeys = ViewsOf(Range_->Start);
  Range_->EndKeys = ViewsOf(Range_->End);
  Rebuild(store);
}

void TRecordView::ClearRange(const TRecordStore& store) {
  Range_.reset();
  Rebuild(store);
}

void TRecordView::Reset() {
  Index_.reset();
  Filter_ = nullptr;
  Range_.reset();
  Order_.clear();
}

bool TRecordView::Shows(const TRecordStore& store, std::size_t storeIndex) const {
  const std::uint8_t* record = store.Record(storeIndex);
  if (Filter_ && !Filter_->Matches(store, record)) return false;
  // Without an index there are no fields to compare the keys on, so a range alone hides nothing.
  // Only strictly outside records are rejected: on an ascending number from 10 to 20, both 10 and
  // 20 are shown.
  if (Range_ && Index_) {
    if (!Range_->Start.empty() &&
        Index_->CompareWithKeys(store, record, Range_->StartKeys, false) < 0) {
      return false;
    }
    if (!Range_->End.empty() &&
        Index_->CompareWithKeys(store, record, Range_->EndKeys, false) > 0) {
      return false;
    }
  }
  return true;
}

void TRecordView::Rebuild(const TRecordStore& store) {
  Order_.clear();
  if (!Active()) {
    // Clearing alone would keep the capacity of a list that an inactive view does not need.
    Order_.shrink_to_fit();
    return;
  }
  Order_.reserve(store.RecordCount());
  for (std::size_t i = 0; i < store.RecordCount(); ++i) {
    if (Shows(store, i)) Order_.push_back(static_cast<std::uint32_t>(i));
  }
  // The loop leaves the positions ascending, which already is store order, so only an index calls
  // for sorting.
  if (Index_) Index_->Sort(store, Order_);
}

std::optional<std::size_t> TRecordView::PositionOf(std::size_t storeIndex) const {
  // The list is sorted by key values when there is an index, so a position can only be found by a
  // linear search.
  const auto at = std::find(Order_.begin(), Order_.end(), static_cast<std::uint32_t>(storeIndex));
  if (at == Order_.end()) return std::nullopt;
  return static_cast<std::size_t>(at - Order_.begin());
}

void TRecordView::Insert(const TRecordStore& store, std::size_t storeIndex) {
  const std::size_t at =
      Index_ ? Index_->InsertPosition(store, Order_, storeIndex)
             : static_cast<std::size_t>(std::lower_bound(Order_.begin(), Order_.end(), storeIndex) -
                                        Order_.begin());
  Order_.insert(Order_.begin() + static_cast<std::ptrdiff_t>(at),
                static_cast<std::uint32_t>(storeIndex));
}

void TRecordView::Erase(std::size_t storeIndex) {
  const std::optional<std::size_t> at = PositionOf(storeIndex);
  if (at) Order_.erase(Order_.begin() + static_cast<std::ptrdiff_t>(*at));
}

void TRecordView::Update(TRecordChange change, std::size_t storeIndex, const TRecordStore& store) {
  if (!Active()) return;
  switch (change) {
    case TRecordChange::Appended:
      if (Shows(store, storeIndex)) Insert(store, storeIndex);
      break;
    case TRecordChange::Changed:
      // The old entry goes first, even if the record stays visible: its place may no longer fit
      // its new values, and InsertPosition expects a list without the record.
      Erase(storeIndex);
      if (Shows(store, storeIndex)) Insert(store, storeIndex);
      break;
    case TRecordChange::Removing:
      Erase(storeIndex);
      // The store closes the gap, so later records move down by one: removing 5 turns 7, 2, 5 into
      // 6, 2.
      for (std::uint32_t& record : Order_) {
        if (record > storeIndex) --record;
      }
      break;
    case TRecordChange::Reset:
      break;
  }
}

}  // namespace tamsora::clientdata
