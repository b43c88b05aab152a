// TRowCache: the rows (TDataRow) a data set has handed out, one per record index, and their
// detaching. The data set owns it; the cache holds one reference to each row it made and the
// link the rows share, which its destructor cuts, so that every row it ever made (also one
// dropped by Clear and still held elsewhere) throws XQException once the data set is gone.
// Used by one thread at a time, together with its data set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/data_row.h"
#include "tamsora/data_set.h"

namespace tamsora::data {

class TRowCache {
 public:
  // The rows of dataSet, which owns the cache.
  explicit TRowCache(IDataSet* dataSet) noexcept : DataSet_(dataSet) {}
  // Detaches every row made here.
  ~TRowCache();
  TRowCache(const TRowCache&) = delete;
  TRowCache& operator=(const TRowCache&) = delete;

  // The row of record index + 1 (precondition: index >= 0), made at its first request. Throws
  // std::bad_alloc.
  [[nodiscard]] InterfacePtr<IDataRow> Row(std::int32_t index);
  // Drops the cache's references; rows held elsewhere keep working on the data set.
  void Clear() noexcept { Rows_.clear(); }

 private:
  IDataSet* DataSet_;
  std::shared_ptr<TRowLink> Link_;  // made with the first row
  std::vector<InterfacePtr<IDataRow>> Rows_;
};

}  // namespace tamsora::data
