#include "postgres/postgres_data_set.h"

#include "postgres/postgres_value_rules.h"

namespace tamsora::postgres {

TAMSORA_REGISTER_CLASS(TPostgresDataSet, "Tamsora_DataPersistence_PostgresDataSet")

TPostgresDataSet::TPostgresDataSet() : TResultDataSet(PostgresValueRules()) {}

}  // namespace tamsora::postgres
