/*
 * Asks the system afresh on every call and turns an unset variable into "" and a failed stat into
 * false.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "platform/environment.h"

namespace tamsora::platform {

std::string GetEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace tamsora::platform
