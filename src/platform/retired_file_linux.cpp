/*
 * Keeps a descriptor on a database file and later overwrites the start of that same file, wherever
 * its name has moved. Open must therefore run before the rename and SpoilHeader after it. The
 * object owns the descriptor: moving hands it over and leaves -1 behind, so it is closed once.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/retired_file.h"
#include "platform/system_error.h"

namespace tamsora::platform {

namespace {

// The byte the spoiled header is made of: no database header starts with it, and a page of it
// is no valid encrypted page.
constexpr unsigned char kSpoiledByte = 0xA5;

}  // namespace

TRetiredFile::~TRetiredFile() {
  if (Descriptor_ >= 0) ::close(Descriptor_);
}

TRetiredFile::TRetiredFile(TRetiredFile&& other) noexcept
    : Descriptor_(std::exchange(other.Descriptor_, -1)),
      Path_(std::move(other.Path_)),
      Error_(std::move(other.Error_)) {}

TRetiredFile& TRetiredFile::operator=(TRetiredFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, which also drops this process's POSIX locks on
    // that file.
    if (Descriptor_ >= 0) ::close(Descriptor_);
    Descriptor_ = std::exchange(other.Descriptor_, -1);
    Path_ = std::move(other.Path_);
    Error_ = std::move(other.Error_);
  }
  return *this;
}

TRetiredFile TRetiredFile::Open(const std::string& path) {
  TRetiredFile file;
  file.Path_ = path;
  // Never created: the file must be the one the engine has open.
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    file.Error_ = LastSystemError("open", path);
    return file;
  }
  struct stat info {};
  // The check runs on the open descriptor, so it describes the very file that would be
  // overwritten.
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    file.Error_ = "\"" + path + "\" is not a regular file";
    ::close(descriptor);
    return file;
  }
  file.Descriptor_ = descriptor;
  return file;
}

bool TRetiredFile::SpoilHeader(std::size_t headerBytes) {
  struct stat info {};
  if (::fstat(Descriptor_, &info) != 0) {
    Error_ = LastSystemError("fstat", Path_);
    return false;
  }
  // Limits the write to the present size so the file never grows: with headerBytes 4096 and a file
  // of 100 bytes, 100 are overwritten. An empty file gives 0 and succeeds without a write.
  const std::size_t size = std::min(headerBytes, static_cast<std::size_t>(info.st_size));
  const std::vector<unsigned char> pattern(size, kSpoiledByte);
  std::size_t written = 0;
  while (written < size) {
    // Each round continues at the offset already reached, after a partial write too.
    const ssize_t count = ::pwrite(Descriptor_, pattern.data() + written, size - written,
                                   static_cast<off_t>(written));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      Error_ = LastSystemError("pwrite", Path_);
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace tamsora::platform
