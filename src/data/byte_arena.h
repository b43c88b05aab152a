// TByteArena: the bytes of the texts and blobs of one result table, each value's bytes in one
// piece (its length is kept by the table, so a zero byte inside a value survives). Values are
// appended and never move or go before the arena does; a value written again gets new bytes.
// The bytes live in the arena's own first 128 bytes, then in blocks that double from 1 KiB to
// 256 KiB (a value of more than a quarter
// of the next block gets a block of its own), so growing copies nothing. Used by one thread at
// a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tamsora::data {

class TByteArena {
 public:
  TByteArena() = default;
  TByteArena(const TByteArena&) = delete;
  TByteArena& operator=(const TByteArena&) = delete;

  // A copy of bytes, living as long as the arena; Empty() for no bytes. Throws std::bad_alloc,
  // leaving the arena as it was.
  [[nodiscard]] const char* Store(std::string_view bytes) {
    if (bytes.empty()) return Empty();
    char* copy = Take(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
  }

  // Where an empty value points (never nil, which a table keeps for the absent text).
  [[nodiscard]] static const char* Empty() noexcept { return ""; }

 private:
  [[nodiscard]] char* Take(std::size_t size) {
    if (size > Free_) return TakeFromNewBlock(size);
    char* bytes = Next_;
    Next_ += size;
    Free_ -= size;
    return bytes;
  }
  [[nodiscard]] char* TakeFromNewBlock(std::size_t size);

  // The first bytes live in the arena itself, so a small result needs no block of its own.
  static constexpr std::size_t kInlineBytes = 128;
  char InlineBytes_[kInlineBytes];
  std::vector<std::unique_ptr<char[]>> Blocks_;
  char* Next_ = InlineBytes_;
  std::size_t Free_ = kInlineBytes;
  std::size_t NextBlock_ = 1024;
};

}  // namespace tamsora::data
