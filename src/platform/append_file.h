// A file that is only ever appended to: each Write is one system write call at the end of the
// file, so lines written by different threads or processes never interleave within a line.
// Write may be called from several threads at once; Open and Close by one thread at a time.
#pragma once

#include <cstddef>
#include <string>

namespace tamsora::platform {

class TAppendFile {
 public:
  TAppendFile() = default;
  ~TAppendFile();  // closes the file
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  // Opens path for appending, creating it readable and writable by its owner only when it does
  // not exist; an existing file keeps its contents and permissions. False when it cannot be
  // opened (the file stays closed). Precondition: not open.
  bool Open(const std::string& path);

  // Appends size bytes with one write call; false when the write failed or was short, or the
  // file is not open.
  bool Write(const void* data, std::size_t size) const;

  void Close();
  bool IsOpen() const { return Handle_ >= 0; }

 private:
  int Handle_ = -1;
};

}  // namespace tamsora::platform
