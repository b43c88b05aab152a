// TByteArena: the texts and blobs of one result table, each a record of a 32-bit byte count
// followed by the bytes (so a zero byte inside a value survives). Records are appended and
// never move or go before the arena does; a value written again gets a new record. The bytes
// live in blocks that double from 1 KiB to 256 KiB (a value of more than a quarter of the
// next block gets a block of its own), so growing copies nothing. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // A record holding bytes; the empty record (EmptyRecord()) for no bytes. Throws XQException
  // for more than 2^32 - 1 bytes and std::bad_alloc, leaving the arena as it was.
  [[nodiscard]] const char* Store(std::string_view bytes) {
    if (bytes.empty()) return EmptyRecord();
    const std::uint32_t count = RecordCount(bytes.size());
    char* record = Take(sizeof count + bytes.size());
    std::memcpy(record, &count, sizeof count);
    std::memcpy(record + sizeof count, bytes.data(), bytes.size());
    return record;
  }

  // The record of no bytes, shared by every arena.
  [[nodiscard]] static const char* EmptyRecord() noexcept {
    static constexpr char kEmpty[sizeof(std::uint32_t)] = {};
    return kEmpty;
  }
  // The bytes of record (nil: none). The view lasts as long as the arena.
  [[nodiscard]] static std::string_view Bytes(const char* record) noexcept {
    if (record == nullptr) return {};
    std::uint32_t count = 0;
    std::memcpy(&count, record, sizeof count);
    return {record + sizeof count, count};
  }

 private:
  [[nodiscard]] static std::uint32_t RecordCount(std::size_t size) {
    if (size > UINT32_MAX) RefuseSize(size);
    return static_cast<std::uint32_t>(size);
  }
  [[noreturn]] static void RefuseSize(std::size_t size);
  [[nodiscard]] char* Take(std::size_t size) {
    if (size > Free_) return TakeFromNewBlock(size);
    char* bytes = Next_;
    Next_ += size;
    Free_ -= size;
    return bytes;
  }
  [[nodiscard]] char* TakeFromNewBlock(std::size_t size);

  std::vector<std::unique_ptr<char[]>> Blocks_;
  char* Next_ = nullptr;
  std::size_t Free_ = 0;
  std::size_t NextBlock_ = 1024;
};

}  // namespace tamsora::data
