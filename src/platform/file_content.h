// Whether a file holds any bytes, as the provider asks it of a database file before it gives the
// engine a key (an encrypted database takes its key's salt from its first bytes). Thread-safe.
#pragma once

#include <string>

namespace tamsora::platform {

// True when name (followed through links, as the engine opens it) is an existing file of at
// least one byte; false when it is missing, empty or cannot be examined. Relative names count
// from the working directory.
[[nodiscard]] bool FileHasContent(const std::string& name);

}  // namespace tamsora::platform
