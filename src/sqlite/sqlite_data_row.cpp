/*
 * Registers the SQLite row class under its unit name and hands data set and record number to the
 * shared row base.
 */
#include "sqlite/sqlite_data_row.h"

#include "sqlite/sqlite_data_set.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TDataRow, "Tamsora_DataPersistence_SQLiteDataSet")

TDataRow::TDataRow(TSQLiteDataSet* dataSet, std::int32_t recNo)
    : TDataSetRow(static_cast<IDataSet*>(dataSet), recNo) {}

}  // namespace tamsora::sqlite
