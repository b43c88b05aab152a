#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/named_shared_memory.h"
#include "platform/system_error.h"
#include "tamsora/host_link.h"

namespace tamsora::platform {

namespace {

constexpr std::size_t kHashedPrefixLength = kMaxSharedMemoryNameLength - 1 - 16;

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The lock calls retried across signals; false with errno set on any other failure.
bool LockDescriptor(int descriptor, int operation) {
  return RetryOnSignal([&] { return ::flock(descriptor, operation); }) == 0;
}

// A regular object of this user that neither group nor others may write.
bool IsTrusted(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True when the file still leads to the object behind descriptor.
bool NameLeadsTo(int directory, const std::string& file, int descriptor) {
  const int probe = ::openat(directory, file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (probe < 0) return false;
  struct stat byName {};
  struct stat byDescriptor {};
  const bool same = ::fstat(probe, &byName) == 0 && ::fstat(descriptor, &byDescriptor) == 0 &&
                    byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
  ::close(probe);
  return same;
}

// This user's directory of named objects, opened without following a symlink (and first made,
// mode 0700, when create and it is missing) and checked on the opened descriptor: a directory of
// this user that neither group nor others may write. -1 with error set when it is missing or
// fails the check; the caller closes the descriptor.
int OpenObjectDirectory(bool create, std::string& error) {
  const std::string directory = SharedMemoryDirectory();
  if (create && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    error = LastSystemError("mkdir", directory);
    return -1;
  }
  const int descriptor = RetryOnSignal(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (descriptor < 0) {
    const int reason = errno;
    error = SystemErrorText("open of the directory of named objects", directory, reason);
    if (reason == ELOOP || reason == ENOTDIR) {
      error += ": it must be a directory of this user, not a symlink or a file";
    }
    return -1;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    error = LastSystemError("fstat", directory);
    ::close(descriptor);
    return -1;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    std::ostringstream text;
    text << "the directory of named objects " << directory << " belongs to user " << info.st_uid
         << " with mode " << std::oct << (info.st_mode & 07777)
         << ": it must be this user's and writable by this user only; another user may have "
            "made it to stop this user's processes (remove it, as its owner or root)";
    error = text.str();
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// The object behind info as the kernel's lock listings name it: "MAJOR:MINOR:INODE", device
// numbers in two-digit hex, the inode in decimal.
std::string LockListingKey(const struct stat& info) {
  std::ostringstream key;
  key << std::hex;
  key.fill('0');
  key.width(2);
  key << major(info.st_dev) << ':';
  key.width(2);
  key << minor(info.st_dev) << ':' << std::dec << info.st_ino;
  return key.str();
}

// Whether a line of a lock listing ("1: FLOCK  ADVISORY  READ 1234 00:1c:2419 0 EOF", also with
// a "lock:" prefix in /proc/self/fdinfo, waiters with "->") lists an advisory lock on key.
bool ListsAFlockOn(const std::string& line, const std::string& key) {
  std::istringstream fields(line);
  std::string field;
  bool flock = false;
  while (fields >> field) {
    if (field == "FLOCK") flock = true;
    if (flock && field == key) return true;
  }
  return false;
}

// Whether a descriptor of this process other than `own` keeps an advisory lock (flock) on the
// object behind info. The kernel writes a descriptor's locks, each naming the object it is on,
// into its /proc/self/fdinfo entry in one step, so the answer is exact even while other threads
// close and reuse descriptors; false also when /proc cannot be read.
bool ThisProcessKeepsALock(const struct stat& info, int own) {
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (descriptors == nullptr) return false;
  const int listing = ::dirfd(descriptors);
  const std::string key = LockListingKey(info);
  bool found = false;
  while (!found) {
    const struct dirent* entry = ::readdir(descriptors);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || number < 0 || number > INT_MAX) continue;
    const int descriptor = static_cast<int>(number);
    if (descriptor == own || descriptor == listing) continue;
    std::ifstream details("/proc/self/fdinfo/" + std::to_string(descriptor));
    std::string line;
    while (std::getline(details, line)) {
      if (line.starts_with("lock:") && ListsAFlockOn(line, key)) found = true;
    }
  }
  ::closedir(descriptors);
  return found;
}

// Whether the system's lock table lists an advisory lock (flock, any mode) on the object behind
// info; true when the table cannot be read. Waiters are listed too (somebody holds what they
// wait for). The table is produced a page at a time, and locks that other processes take and
// drop meanwhile shift the lines, so a line that is there all along can be missed by one
// reading: a miss is confirmed by two more readings.
bool LockTableListsALock(const struct stat& info) {
  const std::string key = LockListingKey(info);
  for (int reading = 0; reading < 3; ++reading) {
    std::ifstream table("/proc/locks");
    if (!table) return true;
    std::string line;
    while (std::getline(table, line)) {
      if (ListsAFlockOn(line, key)) return true;
    }
  }
  return false;
}

// Whether some process keeps an advisory lock (flock, any mode) on the object behind info
// (opened here as `own`), judged without taking a lock: exactly from this process's own
// descriptors (a host holds the objects of its own process), otherwise from the lock table.
bool SomeoneKeepsALock(const struct stat& info, int own) {
  return ThisProcessKeepsALock(info, own) || LockTableListsALock(info);
}

// The outcome of one attempt to join an object under the lifetime protocol.
enum class TJoin { Joined, Retry, Failed };

}  // namespace

std::string SharedMemoryObjectName(std::string_view name) {
  std::string part(name);
  for (char& byte : part) {
    if (byte == '/') byte = '-';
  }
  if (part.size() > kMaxSharedMemoryNameLength) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t hash = Fnv1a64(part);
    std::string digits(16, '0');
    for (std::size_t index = 16; index-- > 0; hash >>= 4) digits[index] = kHex[hash & 0xFU];
    part.resize(kHashedPrefixLength);
    part += '~';
    part += digits;
  }
  return "/" + part;
}

std::string SharedMemoryDirectory() { return NamedObjectDirectory(::geteuid()); }

std::string SharedMemoryObjectPath(std::string_view name) {
  return SharedMemoryDirectory() + SharedMemoryObjectName(name);
}

TNamedSharedMemory::~TNamedSharedMemory() { Close(); }

TNamedSharedMemory::TNamedSharedMemory(TNamedSharedMemory&& other) noexcept
    : Descriptor_(std::exchange(other.Descriptor_, -1)),
      Holder_(std::exchange(other.Holder_, false)),
      Data_(std::exchange(other.Data_, nullptr)),
      Size_(std::exchange(other.Size_, 0)),
      ObjectName_(std::move(other.ObjectName_)),
      Error_(std::move(other.Error_)) {}

TNamedSharedMemory& TNamedSharedMemory::operator=(TNamedSharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    Descriptor_ = std::exchange(other.Descriptor_, -1);
    Holder_ = std::exchange(other.Holder_, false);
    Data_ = std::exchange(other.Data_, nullptr);
    Size_ = std::exchange(other.Size_, 0);
    ObjectName_ = std::move(other.ObjectName_);
    Error_ = std::move(other.Error_);
  }
  return *this;
}

void TNamedSharedMemory::Close() noexcept {
  if (Data_ != nullptr) {
    ::munmap(Data_, Size_);
    Data_ = nullptr;
    Size_ = 0;
  }
  if (Descriptor_ >= 0) {
    // Alone: nobody else holds a shared lock, so the name can go. Two holders closing at once
    // may both fail here and leave the name behind, which the next opener resets anyway.
    if (std::exchange(Holder_, false) && ::flock(Descriptor_, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(ObjectName_.c_str());
    }
    ::close(Descriptor_);
    Descriptor_ = -1;
  }
}

TNamedSharedMemory TNamedSharedMemory::CreateOrOpen(std::string_view name, std::size_t size) {
  TNamedSharedMemory memory;
  memory.ObjectName_ = SharedMemoryObjectPath(name);
  if (name.empty() || name.find('\0') != std::string_view::npos || size == 0) {
    memory.Error_ = SystemErrorText("open", memory.ObjectName_, EINVAL);
    return memory;
  }
  const auto length = static_cast<off_t>(size);
  const std::string file = SharedMemoryObjectName(name).substr(1);
  const int directory = OpenObjectDirectory(true, memory.Error_);
  if (directory < 0) return memory;

  // One attempt: create or open, lock, reset when alone, verify the name under the shared lock.
  const auto attempt = [&]() -> TJoin {
    int descriptor =
        ::openat(directory, file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST) {
      descriptor = ::openat(directory, file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0 && errno == ENOENT) return TJoin::Retry;  // a last closer removed it
    }
    if (descriptor < 0) {
      memory.Error_ = LastSystemError("open", memory.ObjectName_);
      return TJoin::Failed;
    }
    const auto fail = [&](std::string error) {
      memory.Error_ = std::move(error);
      ::close(descriptor);
      return TJoin::Failed;
    };
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return fail(LastSystemError("fstat", memory.ObjectName_));
    if (!IsTrusted(info)) {
      return fail(SystemErrorText("trust check of", memory.ObjectName_, EPERM));
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      // Alone: whatever the object holds belongs to holders that are gone.
      if (::ftruncate(descriptor, 0) != 0 || ::ftruncate(descriptor, length) != 0) {
        return fail(LastSystemError("ftruncate", memory.ObjectName_));
      }
      ::fchmod(descriptor, 0600);
    } else if (errno != EWOULDBLOCK) {
      return fail(LastSystemError("flock", memory.ObjectName_));
    }
    // Waits while another opener initialises; changing from exclusive is not atomic, which is
    // harmless because nothing has been written yet and the check below follows.
    if (!LockDescriptor(descriptor, LOCK_SH)) {
      return fail(LastSystemError("flock", memory.ObjectName_));
    }
    if (!NameLeadsTo(directory, file, descriptor)) {
      ::close(descriptor);
      return TJoin::Retry;
    }
    if (::fstat(descriptor, &info) != 0) return fail(LastSystemError("fstat", memory.ObjectName_));
    if (info.st_size < length) {
      return fail(SystemErrorText("size check of", memory.ObjectName_, EINVAL));
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED) return fail(LastSystemError("mmap", memory.ObjectName_));
    memory.Descriptor_ = descriptor;
    memory.Holder_ = true;
    memory.Data_ = data;
    memory.Size_ = size;
    return TJoin::Joined;
  };

  TJoin outcome = attempt();
  while (outcome == TJoin::Retry) outcome = attempt();
  ::close(directory);
  if (outcome == TJoin::Joined) memory.Error_.clear();
  return memory;
}

TNamedSharedMemory TNamedSharedMemory::OpenExistingReadOnly(std::string_view name) {
  TNamedSharedMemory memory;
  memory.ObjectName_ = SharedMemoryObjectPath(name);
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    memory.Error_ = SystemErrorText("open", memory.ObjectName_, EINVAL);
    return memory;
  }
  const int directory = OpenObjectDirectory(false, memory.Error_);
  if (directory < 0) return memory;
  const int descriptor = ::openat(directory, SharedMemoryObjectName(name).substr(1).c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) memory.Error_ = LastSystemError("open", memory.ObjectName_);
  ::close(directory);
  if (descriptor < 0) return memory;
  const auto fail = [&](std::string error) {
    memory.Error_ = std::move(error);
    ::close(descriptor);
    return std::move(memory);
  };
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return fail(LastSystemError("fstat", memory.ObjectName_));
  if (!IsTrusted(info)) return fail(SystemErrorText("trust check of", memory.ObjectName_, EPERM));
  if (!SomeoneKeepsALock(info, descriptor)) {
    // A leftover of a creator that is gone (or of one that keeps no lock): no object for this
    // reader, which leaves it to the holders' protocol (the next opener resets it).
    return fail(SystemErrorText("open of unheld", memory.ObjectName_, ENOENT));
  }
  if (info.st_size <= 0) return fail(SystemErrorText("size check of", memory.ObjectName_, EINVAL));
  const auto size = static_cast<std::size_t>(info.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
  if (data == MAP_FAILED) return fail(LastSystemError("mmap", memory.ObjectName_));
  memory.Descriptor_ = descriptor;
  memory.Data_ = data;
  memory.Size_ = size;
  return memory;
}

}  // namespace tamsora::platform
