/*
 * Turns the configured initializations into one list of statements, then runs that list in a
 * single transaction. Conditions therefore see the database as it was before the call, and an
 * initialization cannot depend on what an earlier one in the same call creates. The caller gets
 * the same normal return whether the transaction was committed or rolled back.
 */
#include "services/db_initializer.h"

#include <string>
#include <vector>

#include "common/string_utils.h"

namespace tamsora::services {

TAMSORA_REGISTER_CLASS(TDBInitializer, "Tamsora_DataPersistence_InitializerImpl", [](auto& c) {
  c.ReadOnly("Initializations", &TDBInitializer::GetInitializations)
      .Method("Initialize", &TDBInitializer::Initialize, {"DataProvider"});
})

TDBInitializer::TDBInitializer() : Initializations_(std::make_unique<TInitializations>()) {}

TDBInitializer::~TDBInitializer() = default;

void TDBInitializer::Initialize(IDataProvider* dataProvider) {
  if (dataProvider == nullptr) return;
  // Every condition is evaluated before any statement runs.
  std::vector<std::string> statements;
  for (std::int32_t i = 0; i < Initializations_->Count(); ++i) {
    const TInitialization& initialization = *Initializations_->GetInitialization(i);
    const TCollection& executeSQL = *initialization.GetExecuteSQL();
    // The count is tested first, so an initialization left wholly empty is skipped; Check would
    // raise on its absent first condition.
    if (executeSQL.Count() == 0 || !initialization.GetConditions()->Check(dataProvider)) continue;
    for (std::int32_t j = 0; j < executeSQL.Count(); ++j) {
      const std::string& sql = static_cast<const TSQLItem*>(executeSQL.Items(j))->SQL;
      if (common::IsNotBlank(sql)) statements.push_back(sql);
    }
  }
  if (statements.empty()) return;

  // Stands outside the try: when the begin itself fails, there is no transaction to roll back.
  dataProvider->BeginTransaction();
  try {
    for (const std::string& sql : statements) dataProvider->ExecSQL(sql);
    dataProvider->CommitTransaction();
  } catch (...) {
    try {
      dataProvider->RollbackTransaction();
    } catch (...) {
      // The provider has reported both failures to its log sink; nothing stays applied.
    }
  }
}

}  // namespace tamsora::services
