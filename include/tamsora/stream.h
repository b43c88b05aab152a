// Byte streams: the stream base (read, write, seek, position, size) and the memory stream.
// A stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tamsora/export.h"

namespace tamsora {

enum class TSeekOrigin : std::uint8_t { Beginning, Current, End };

class TAMSORA_API TStream {
 public:
  virtual ~TStream();
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes into buffer at the position; returns the bytes read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes at the position, growing the stream as needed; returns count.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position; returns the new position. A position before the start throws
  // Exception("Invalid stream position"); one past the end is allowed (a write there grows).
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  [[nodiscard]] virtual std::int64_t Size() const = 0;
  // Truncates, or extends with zero bytes; a position past the new end moves back to it.
  // A negative size throws Exception("Invalid stream size").
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::Beginning); }
  // The whole content from the start, leaving the position at the end.
  std::vector<std::uint8_t> ReadAll();
};

// A stream over a growable block of memory that it owns.
class TAMSORA_API TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  [[nodiscard]] std::int64_t Size() const override;
  void SetSize(std::int64_t size) override;

  // The bytes; valid until the next write or resize.
  [[nodiscard]] const std::uint8_t* Memory() const { return Bytes_.data(); }

 private:
  std::vector<std::uint8_t> Bytes_;
  std::size_t Position_ = 0;
};

}  // namespace tamsora
