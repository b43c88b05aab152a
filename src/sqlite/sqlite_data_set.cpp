/*
 * Registers the SQLite result set class and gives its base SQLite's value rules.
 */
#include "sqlite/sqlite_data_set.h"

#include "sqlite/sqlite_value_rules.h"

namespace tamsora::sqlite {

TAMSORA_REGISTER_CLASS(TSQLiteDataSet, "Tamsora_DataPersistence_SQLiteDataSet")

TSQLiteDataSet::TSQLiteDataSet() : TResultDataSet(SQLiteValueRules()) {}

}  // namespace tamsora::sqlite
