// Named shared memory: a fixed-size block that every process of this user on the machine reaches
// under one name, with the lifetime of a kernel object. The names are this user's own: each
// object is a file in SharedMemoryDirectory() (tamsora/host_link.h states the rules for that
// directory), which no other user can write, so nobody else can plant or take away an object.
// Whoever opens a name first creates it; later openers, in this or any other process, get the same
// block; when the last holder closes it (or dies), the next opener finds it fresh (zero-filled). A
// TNamedSharedMemory is used by one thread at a time; the memory it maps is shared, and its users
// synchronise access themselves.
//
// Lifetime protocol (every process must follow it; see docs/multi-process.md):
// - every holder keeps a shared advisory lock (flock) on its descriptor of the object;
// - an opener that gets the exclusive lock without waiting is alone: it resets the object to
//   `size` zero bytes while it holds that lock, then changes to a shared lock; an opener that
//   cannot get it waits for a shared lock, which it obtains only once no initialiser holds the
//   exclusive one;
// - holding the shared lock, the opener checks that the name still leads to the object it locked
//   (a last closer may have removed the name meanwhile) and starts over when it does not;
// - a closer that gets the exclusive lock without waiting is the last holder and removes the name.
// The name is only tidied away by a last closer; correctness rests on the reset by the next
// opener, so a name left behind by a killed process is harmless.
// A read-only opener (OpenExistingReadOnly) stands outside the protocol: it takes no lock, so it
// never waits and never changes what the holders see, and it never removes or alters the object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsora::platform {

// Longest system object name (without the leading "/") that SharedMemoryObjectName keeps whole.
inline constexpr std::size_t kMaxSharedMemoryNameLength = 200;

// The system object name for name: "/" + name with every "/" replaced by "-". When that part is
// longer than kMaxSharedMemoryNameLength bytes, it becomes its first 183 bytes + "~" + the 64-bit
// FNV-1a hash of the whole replaced part in 16 lower-case hex digits (200 bytes). Pure function.
std::string SharedMemoryObjectName(std::string_view name);

// This user's directory of named objects: NamedObjectDirectory(effective user id), for example
// "/dev/shm/tamsora-1000". Made (0700) by the first CreateOrOpen that needs it.
std::string SharedMemoryDirectory();

// The file that holds the object name: SharedMemoryDirectory() + SharedMemoryObjectName(name).
std::string SharedMemoryObjectPath(std::string_view name);

class TNamedSharedMemory {
 public:
  // An empty object (no memory): IsOpen() is false and Error() is "".
  TNamedSharedMemory() = default;
  // Closes as Close() does.
  ~TNamedSharedMemory();
  TNamedSharedMemory(const TNamedSharedMemory&) = delete;
  TNamedSharedMemory& operator=(const TNamedSharedMemory&) = delete;
  TNamedSharedMemory(TNamedSharedMemory&& other) noexcept;
  TNamedSharedMemory& operator=(TNamedSharedMemory&& other) noexcept;

  // Opens the object name, creating it (readable and writable by this user only) when nobody
  // holds it, and maps `size` bytes (size > 0) for reading and writing. A fresh object reads as
  // zero. Fails, returning an empty object whose Error() says why, when the name is empty or
  // holds a zero byte, the directory of named objects cannot be made or is not this user's
  // private directory (a symlink, another user's, writable by others), the object belongs to
  // another user or others may write it, an existing object is smaller than size, or a system
  // call fails.
  static TNamedSharedMemory CreateOrOpen(std::string_view name, std::size_t size);

  // Opens the existing object name for reading only and maps the whole of it. Never creates,
  // writes, resizes, re-modes or removes the object, takes no lock on it and never waits: it
  // only looks at the locks the holders keep. An object on which no process keeps an advisory
  // lock (shared or exclusive; left behind by a closed or dead creator) counts as missing and is
  // left where it is. A lock kept by a descriptor of this process is seen exactly (from
  // /proc/self); one of another process is looked up in the system's lock table, and when that
  // table cannot be read, any existing object counts.
  // Returns an empty object (Error() says why) when the object is missing, unheld, empty, not a
  // regular object of this user, or writable by group or others, or when the directory of named
  // objects is missing or not this user's private directory. The reader is not a holder:
  // its Close never removes the name.
  static TNamedSharedMemory OpenExistingReadOnly(std::string_view name);

  // Unmaps and releases the object (the last holder also removes the name). Idempotent.
  void Close() noexcept;

  [[nodiscard]] bool IsOpen() const { return Data_ != nullptr; }
  // The mapped bytes; nil while empty. Valid until Close, destruction or a move from this.
  void* Data() { return Data_; }
  [[nodiscard]] const void* Data() const { return Data_; }
  // The mapped length in bytes; 0 while empty.
  [[nodiscard]] std::size_t Size() const { return Size_; }
  // The file the object was opened under, SharedMemoryObjectPath(name) ("" for a
  // default-constructed object).
  [[nodiscard]] const std::string& ObjectName() const { return ObjectName_; }
  // Why the open failed, with the operation and the object's name; "" when it did not.
  [[nodiscard]] const std::string& Error() const { return Error_; }

 private:
  int Descriptor_ = -1;
  // True for openers under the lifetime protocol (they hold a shared lock and tidy on close).
  bool Holder_ = false;
  void* Data_ = nullptr;
  std::size_t Size_ = 0;
  std::string ObjectName_;
  std::string Error_;
};

}  // namespace tamsora::platform
