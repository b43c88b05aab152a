// TPostgresDataSet: the complete result of one server query in memory, served through
// IDataSet (data::TResultDataSet). Query execution reads every value of the server's result
// into it once (result_reader.h): numbers parsed, texts that need no converting left in the
// server's result, which the data set keeps with its client library. Its users move the cursor
// and read or overwrite values in memory, and nothing is written back. Its fields follow the
// server's value rules (postgres_value_rules.h). Used by one thread at a time; it takes no lock.
#pragma once

#include "data/result_data_set.h"

namespace tamsora::postgres {

class TPostgresDataSet : public data::TResultDataSet {
  TAMSORA_CLASS(TPostgresDataSet, data::TResultDataSet)

  TPostgresDataSet(const TPostgresDataSet&) = delete;
  TPostgresDataSet& operator=(const TPostgresDataSet&) = delete;

 protected:
  // An empty data set (RecNo 0, Bof and Eof True): common::NewObject<TPostgresDataSet>().
  TPostgresDataSet();
};

}  // namespace tamsora::postgres
