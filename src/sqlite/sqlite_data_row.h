// TDataRow: one record of a SQLite result set, served through IDataRow. It is the shared row
// class of the data layer (data::TDataSetRow: every value operation first makes the row's
// record current in the data set and then performs the data set's operation, so the cursor
// follows each access) under the SQLite result set's own class name and unit. Used by one
// thread at a time, together with its data set.
#pragma once

#include <cstdint>

#include "data/data_set_row.h"

namespace tamsora::sqlite {

class TSQLiteDataSet;

class TDataRow : public data::TDataSetRow {
  TAMSORA_CLASS(TDataRow, data::TDataSetRow)

  TDataRow(const TDataRow&) = delete;
  TDataRow& operator=(const TDataRow&) = delete;

 protected:
  // Created with common::NewObject<TDataRow>(dataSet, recNo) by the data set. dataSet is not
  // referenced: the data set holds the row and detaches it when it is destroyed.
  TDataRow(TSQLiteDataSet* dataSet, std::int32_t recNo);
};

}  // namespace tamsora::sqlite
