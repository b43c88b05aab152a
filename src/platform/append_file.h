// A file that is only ever appended to: each Write is one system write call at the end of the
// file, so lines written by different threads or processes never interleave within a line.
// Write may be called from several threads at once; Open and Close by one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tamsora::platform {

class TAppendFile {
 public:
  TAppendFile() = default;
  ~TAppendFile();  // closes the file
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  // Opens path for appending, creating it readable and writable by its owner only (0600) when
  // it does not exist; an existing file keeps its contents. A symlink is never followed, and
  // only a regular file of this process's user with a single name that neither group nor
  // others may read or write is taken (a planted link, hard link, pipe, device or another
  // user's file is refused; the open never blocks). False when it cannot be opened or is
  // refused (the file stays closed). Precondition: not open. readable: opened for reading too
  // (ReadUpTo), so that what is read back is the very file that was checked.
  bool Open(const std::string& path, bool readable = false);

  // The file's content from its start, at most limit bytes; nothing when it is larger, cannot
  // be read, or was not opened readable.
  [[nodiscard]] std::optional<std::string> ReadUpTo(std::size_t limit) const;

  // Appends size bytes with one write call; false when the write failed or was short, or the
  // file is not open.
  bool Write(const void* data, std::size_t size) const;

  void Close();
  bool IsOpen() const { return Handle_ >= 0; }

 private:
  int Handle_ = -1;
  bool Readable_ = false;
};

}  // namespace tamsora::platform
