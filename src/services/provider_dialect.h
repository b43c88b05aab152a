// The dialect a provider's statements are read by: its ISQLDialect answer, SQLite's rules for a
// provider that gives none or one this module does not know. Safe from any thread the provider
// may be called from.
#pragma once

#include "tamsora/data_provider.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::services {

[[nodiscard]] TSQLDialect DialectOf(IDataProvider& provider);

}  // namespace tamsora::services
