// An output stream onto a platform::TOutputFile (output_file.h): what is written goes out in
// buffered pieces, so a result of any size is written in constant memory, and a regular file
// appears whole at Commit or not at all. Used by one thread.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/output_file.h"

namespace tamsora::tool {

class TOutputFileStream : private std::streambuf, public std::ostream {
 public:
  // Opens the output for path ("-": standard output). Throws TToolError (data) naming path when
  // it cannot be opened.
  TOutputFileStream(const std::string& path, platform::TOutputFile::TAccess access);
  // A stream never committed leaves no new file behind.
  ~TOutputFileStream() override = default;
  TOutputFileStream(const TOutputFileStream&) = delete;
  TOutputFileStream& operator=(const TOutputFileStream&) = delete;

  // Writes what is buffered and puts the file in place. Throws TToolError (data) naming the path
  // when any write failed.
  void Commit();

 private:
  std::streambuf::int_type overflow(std::streambuf::int_type c) override;
  int sync() override;
  // Writes the buffer out; false when the file refused it.
  bool Drain();

  std::string Path_;
  platform::TOutputFile File_;
  std::array<char, 65536> Buffer_{};
  bool Failed_ = false;
};

}  // namespace tamsora::tool
