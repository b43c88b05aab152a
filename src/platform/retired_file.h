// A database file that a new file is about to replace under its name: held open by descriptor
// before the rename, so that afterwards the old file itself (which other processes may still
// have open) can be made unreadable as a database. A TRetiredFile is used by one thread at a
// time.
//
// Closing the descriptor releases every POSIX lock this process holds on the file, those of a
// database engine's own descriptors included: close it (destroy the object) only after the
// engine's connections to the old file are closed.
#pragma once

#include <cstddef>
#include <string>

namespace tamsora::platform {

class TRetiredFile {
 public:
  TRetiredFile() = default;
  ~TRetiredFile();
  TRetiredFile(const TRetiredFile&) = delete;
  TRetiredFile& operator=(const TRetiredFile&) = delete;
  TRetiredFile(TRetiredFile&& other) noexcept;
  TRetiredFile& operator=(TRetiredFile&& other) noexcept;

  // Opens path (a regular file; a symbolic link that path names is followed, as the engine that
  // opened the database by that name did) for writing. Not open (Error() says why) when it
  // cannot be opened or is no regular file.
  [[nodiscard]] static TRetiredFile Open(const std::string& path);

  // Overwrites the first bytes of the file (as many as it has, at most headerBytes) with a
  // pattern that no database header matches, through the descriptor opened before, whatever
  // name the file has now; false (Error() says why) when the system refuses.
  [[nodiscard]] bool SpoilHeader(std::size_t headerBytes);

  [[nodiscard]] bool IsOpen() const { return Descriptor_ >= 0; }
  // The operation that failed and the system's reason; "" while nothing failed.
  [[nodiscard]] const std::string& Error() const { return Error_; }

 private:
  int Descriptor_ = -1;
  std::string Path_;
  std::string Error_;
};

}  // namespace tamsora::platform
