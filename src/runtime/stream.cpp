/*
 * Implements reading a whole stream and a stream held in a byte vector. The memory stream's Read,
 * Write and Seek share Position_, which may lie past the end after a Seek: Read then returns 0,
 * and Write fills the gap.
 */
#include "tamsora/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tamsora/exceptions.h"

namespace tamsora {

TStream::~TStream() = default;

// Rewinds first and leaves the position where reading stopped. Read may deliver less than asked,
// so it is repeated until the size is reached or it returns 0, and the result is cut to what
// arrived.
std::vector<std::uint8_t> TStream::ReadAll() {
  const std::int64_t size = Size();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  SetPosition(0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t read = Read(bytes.data() + done, bytes.size() - done);
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  return bytes;
}

TMemoryStream::~TMemoryStream() = default;

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Also keeps the subtraction below from wrapping when the position is past the end.
  if (Position_ >= Bytes_.size()) return 0;
  const std::size_t available = std::min(count, Bytes_.size() - Position_);
  if (available > 0) std::memcpy(buffer, Bytes_.data() + Position_, available);
  Position_ += available;
  return available;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  // Returning early means an empty write past the end does not enlarge the stream.
  if (count == 0) return 0;
  const std::size_t end = Position_ + count;
  if (end < Position_) throw Exception("Invalid stream size");
  if (end > Bytes_.size()) Bytes_.resize(end);  // a gap after a seek past the end is zeroed
  std::memcpy(Bytes_.data() + Position_, buffer, count);
  Position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::Beginning:
      base = 0;
      break;
    case TSeekOrigin::Current:
      base = static_cast<std::int64_t>(Position_);
      break;
    case TSeekOrigin::End:
      base = Size();
      break;
  }
  // Tests for overflow before adding, and refuses a result below zero.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)) {
    throw Exception("Invalid stream position");
  }
  Position_ = static_cast<std::size_t>(base + offset);
  return base + offset;
}

std::int64_t TMemoryStream::Size() const { return static_cast<std::int64_t>(Bytes_.size()); }

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw Exception("Invalid stream size");
  Bytes_.resize(static_cast<std::size_t>(size));
  // Shrinking pulls the position back to the new end; growing leaves it in place.
  Position_ = std::min(Position_, Bytes_.size());
}

}  // namespace tamsora
