#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/bounded_read.h"
#include "platform/system_error.h"

namespace tamsora::platform {

namespace {

using TOutcome = TBoundedRead::TOutcome;

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

TBoundedRead Failure(std::string error) {
  TBoundedRead read;
  read.Error = std::move(error);
  return read;
}

// Reads descriptor to its end, at most limit bytes; name is for messages.
TBoundedRead ReadDescriptor(int descriptor, const std::string& name, std::size_t limit) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return Failure(LastSystemError("stat", name));
  if (S_ISDIR(status.st_mode)) return Failure(SystemErrorText("read", name, EISDIR));
  TBoundedRead read;
  if (S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit) {
      read.Outcome = TOutcome::TooLarge;
      read.Size = size;
      return read;
    }
    // The file may still grow while it is read: the loop below keeps the bound all the same.
    read.Bytes.reserve(static_cast<std::size_t>(size) + 1);
  }
  for (;;) {
    const std::size_t used = read.Bytes.size();
    // One byte past the bound tells a stream of exactly limit bytes from a longer one.
    const std::size_t want = std::min(kChunkBytes, limit + 1 - used);
    if (used + want > read.Bytes.capacity()) {
      // Doubling, but never past one byte over the bound: the buffer stays within the bound.
      const std::size_t doubled = std::max(read.Bytes.capacity() * 2, used + want);
      read.Bytes.reserve(doubled >= limit ? limit + 1 : doubled);
    }
    read.Bytes.resize(used + want);
    const ssize_t got =
        RetryOnSignal([&] { return ::read(descriptor, read.Bytes.data() + used, want); });
    if (got < 0) return Failure(LastSystemError("read", name));
    read.Bytes.resize(used + static_cast<std::size_t>(got));
    if (got == 0) break;
    if (read.Bytes.size() > limit) {
      read.Outcome = TOutcome::TooLarge;
      read.Size = S_ISREG(status.st_mode) ? read.Bytes.size() : 0;
      read.Bytes = std::string();
      return read;
    }
  }
  read.Outcome = TOutcome::Read;
  return read;
}

}  // namespace

TBoundedRead ReadFileUpTo(const std::string& path, std::size_t limit) {
  const int descriptor =
      RetryOnSignal([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (descriptor < 0) return Failure(LastSystemError("open", path));
  TBoundedRead read = ReadDescriptor(descriptor, path, limit);
  ::close(descriptor);
  return read;
}

TBoundedRead ReadStandardInputUpTo(std::size_t limit) {
  return ReadDescriptor(STDIN_FILENO, "standard input", limit);
}

}  // namespace tamsora::platform
