/*
 * Holds one Linux descriptor, -1 when closed. O_APPEND makes the kernel pick the end of the file
 * anew for each write.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/append_file.h"

namespace tamsora::platform {

TAppendFile::~TAppendFile() { Close(); }

bool TAppendFile::Open(const std::string& path) {
  Handle_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  return Handle_ >= 0;
}

bool TAppendFile::Write(const void* data, std::size_t size) const {
  if (Handle_ < 0) return false;
  // A short write is not continued: another writer's bytes could already follow it.
  const ssize_t written = write(Handle_, data, size);
  return written >= 0 && static_cast<std::size_t>(written) == size;
}

void TAppendFile::Close() {
  if (Handle_ >= 0) close(Handle_);
  Handle_ = -1;
}

}  // namespace tamsora::platform
