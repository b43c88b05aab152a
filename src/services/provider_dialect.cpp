/*
 * Asks a provider for its SQL dialect through QueryInterface and turns every outcome but
 * PostgreSQL into SQLite, so callers have only two cases to handle.
 */
#include "services/provider_dialect.h"

namespace tamsora::services {

TSQLDialect DialectOf(IDataProvider& provider) {
  void* answer = nullptr;
  if (provider.QueryInterface(ISQLDialect::IID, &answer) != S_OK || answer == nullptr) {
    return TSQLDialect::SQLite;
  }
  const auto dialect = InterfacePtr<ISQLDialect>::Adopt(static_cast<ISQLDialect*>(answer));
  const TSQLDialect named = dialect->GetSQLDialect();
  return named == TSQLDialect::PostgreSQL ? named : TSQLDialect::SQLite;
}

}  // namespace tamsora::services
