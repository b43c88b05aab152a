// The process environment and file existence, as path resolution needs them. Thread-safe as
// long as nobody changes the environment concurrently (getenv's rule).
#pragma once

#include <string>

namespace tamsora::platform {

// The value of the environment variable name; "" when it is not set.
std::string GetEnvironmentVariable(const std::string& name);

// True when name is an existing regular file (or a link to one); false for a directory, any
// other kind of object and a missing name. Relative names count from the working directory.
bool FileExists(const std::string& name);

}  // namespace tamsora::platform
