// Reading a pragma's answer from an open engine connection. Used under the provider's lock, like
// every call on the connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sqlite/sqlite_library.h"

namespace tamsora::sqlite {

// The first column of the first row "PRAGMA <pragma>" returns, as text; nullopt when the engine
// returns no row (a pragma it does not know) or refuses the statement. Never throws an engine
// error.
[[nodiscard]] std::optional<std::string> ReadPragma(const TSQLiteApi& api, sqlite3* db,
                                                    std::string_view pragma);

}  // namespace tamsora::sqlite
