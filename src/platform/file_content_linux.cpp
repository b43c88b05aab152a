#include <sys/stat.h>

#include "platform/file_content.h"

namespace tamsora::platform {

bool FileHasContent(const std::string& name) {
  if (name.empty()) return false;
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && info.st_size > 0;
}

}  // namespace tamsora::platform
