// TSQLiteDataSet: the complete result of one SQLite query in memory, served through IDataSet
// (data::TResultDataSet, filled by query execution's row reader). Its fields follow the
// SQLite value rules (sqlite_value_rules.h). Used by one thread at a time; it takes no lock.
#pragma once

#include "data/result_data_set.h"

namespace tamsora::sqlite {

// The field and row classes of SQLite results, as hosts see them.
using TDataField = data::TDataField;
using TDataRow = data::TDataRow;

class TSQLiteDataSet : public data::TResultDataSet {
  TAMSORA_CLASS(TSQLiteDataSet, data::TResultDataSet)

  TSQLiteDataSet(const TSQLiteDataSet&) = delete;
  TSQLiteDataSet& operator=(const TSQLiteDataSet&) = delete;

 protected:
  // An empty data set (RecNo 0, Bof and Eof True): common::NewObject<TSQLiteDataSet>().
  TSQLiteDataSet();
};

}  // namespace tamsora::sqlite
