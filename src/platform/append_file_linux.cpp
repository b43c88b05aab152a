#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/append_file.h"

namespace tamsora::platform {

namespace {

// A plain file of this user with one name that nobody else may read or write.
bool IsPrivateFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
         (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

TAppendFile::~TAppendFile() { Close(); }

bool TAppendFile::Open(const std::string& path, bool readable) {
  // No symlink is followed and a pipe or device never blocks the open; whatever the name leads
  // to is then checked on the opened descriptor itself.
  const int handle = ::open(
      path.c_str(),
      (readable ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
      S_IRUSR | S_IWUSR);
  if (handle < 0) return false;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !IsPrivateFile(info) ||
      ::fcntl(handle, F_SETFL, O_APPEND) != 0) {
    ::close(handle);
    return false;
  }
  Handle_ = handle;
  Readable_ = readable;
  return true;
}

std::optional<std::string> TAppendFile::ReadUpTo(std::size_t limit) const {
  if (Handle_ < 0 || !Readable_) return std::nullopt;
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::pread(Handle_, buffer, sizeof buffer, static_cast<off_t>(content.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    if (content.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    content.append(buffer, static_cast<std::size_t>(got));
  }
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
  Readable_ = false;
}

}  // namespace tamsora::platform
