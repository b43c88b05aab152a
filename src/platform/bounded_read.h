// Reading a whole file, or standard input, into memory with a bound on what is read: a regular
// file's size is checked before anything is read, and a stream (a pipe, a device, a terminal) is
// read only up to one byte past the bound, so that no input makes the reader hold more than the
// bound. Thread-safe (each call has its own descriptor; standard input is shared by the process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamsora::platform {

struct TBoundedRead {
  enum class TOutcome {
    Read,      // Bytes holds the whole input
    TooLarge,  // the input has more than the bound; Bytes is empty
    Failed     // the input cannot be opened or read; Error says why
  };
  TOutcome Outcome = TOutcome::Failed;
  std::string Bytes;
  // For TooLarge: the size of a regular file; 0 for a stream, whose size is not known.
  std::uint64_t Size = 0;
  // For Failed: the operation, the name and the system's reason.
  std::string Error;
};

// The content of the file at path (symbolic links followed, as a reader of a named input
// expects), at most limit bytes. A directory is Failed.
[[nodiscard]] TBoundedRead ReadFileUpTo(const std::string& path, std::size_t limit);

// Everything on standard input up to its end, at most limit bytes.
[[nodiscard]] TBoundedRead ReadStandardInputUpTo(std::size_t limit);

}  // namespace tamsora::platform
