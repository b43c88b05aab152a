/*
 * Publishes the two classes to the host by name and implements the trimmed store and the lookup by
 * ID. Both the published GetSQL and direct readers go through SQLOf.
 */
#include "services/sql_map.h"

#include "common/string_utils.h"

namespace tamsora::services {

namespace {
constexpr const char* kUnitName = "Tamsora_DataPersistence_DataControlImpl";
}  // namespace

TAMSORA_REGISTER_CLASS(TSQL, kUnitName, [](auto& c) {
  c.Property("ID", &TSQL::ID, &TSQL::SetID).Property("SQL", &TSQL::GetSQL, &TSQL::SetSQL);
})

void TSQL::SetSQL(const std::string& value) {
  std::string trimmed = common::TrimBlanks(value);
  if (trimmed != SQL_) SQL_ = std::move(trimmed);
}

TAMSORA_REGISTER_CLASS(TSQLMap, kUnitName,
                       [](auto& c) { c.Method("GetSQL", &TSQLMap::GetSQL, {"ID"}); })

TSQLMap::TSQLMap() : TXQCollection(&common::ItemClassOf<TSQL>()) {}

const std::string& TSQLMap::SQLOf(const std::string& id) const {
  // Static, because the function returns a reference that must outlive the call when there is no
  // statement to refer to.
  static const std::string none;
  if (!common::IsNotBlank(id)) return none;
  // The cast passes a null item through, so one test below covers a missing item too.
  const auto* item = dynamic_cast<const TSQL*>(FindItemByID(id));
  return item != nullptr ? item->GetSQL() : none;
}

}  // namespace tamsora::services
