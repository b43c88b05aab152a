#include "data/row_cache.h"

#include <cstddef>

namespace tamsora::data {

TRowCache::~TRowCache() {
  if (Link_) Link_->DataSet = nullptr;
}

InterfacePtr<IDataRow> TRowCache::Row(std::int32_t index) {
  const auto position = static_cast<std::size_t>(index);
  if (Rows_.size() <= position) Rows_.resize(position + 1);
  InterfacePtr<IDataRow>& row = Rows_[position];
  if (!row) {
    if (!Link_) Link_ = std::make_shared<TRowLink>(TRowLink{DataSet_});
    row = InterfacePtr<IDataRow>(common::NewObject<TDataRow>(Link_, index + 1));
  }
  return row;
}

}  // namespace tamsora::data
