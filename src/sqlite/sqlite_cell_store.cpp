/*
 * Stores cells in chunks that grow without moving earlier ones, and text and blob bytes as
 * records, each a 32-bit size followed by the data. Appended records lie in shared byte chunks,
 * whereas a replaced value gets a heap block of its own, marked Owned. OwnedCount_ follows those
 * blocks: ReplaceBlob raises it, FreeOwned lowers it, and the destructor reads it to know what is
 * left to free.
 */
#include "sqlite/sqlite_cell_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::sqlite {

namespace {

constexpr std::size_t kRecordHeader = sizeof(std::int32_t);
// Byte chunks double from 1 KiB up to this size; a value of more than a quarter of the next
// chunk gets a chunk of its own.
constexpr std::size_t kLargestByteChunk = std::size_t{1} << 20;

// Copying the size with memcpy lets a record start at any address. A 5-byte value takes 4 + 5 = 9
// bytes.
void WriteRecord(unsigned char* record, const void* data, std::int32_t size) {
  std::memcpy(record, &size, kRecordHeader);
  std::memcpy(record + kRecordHeader, data, static_cast<std::size_t>(size));
}

}  // namespace

void TCellStore::RefuseRecordSize(std::size_t size) {
  throw XQException("A value of " + std::to_string(size) + " bytes does not fit a cell");
}

TCellStore::~TCellStore() {
  if (OwnedCount_ == 0) return;
  // FreeOwned lowers OwnedCount_, so the walk stops at the last owned cell instead of visiting the
  // rest.
  for (std::size_t position = 0; position < Size_ && OwnedCount_ > 0; ++position) {
    FreeOwned((*this)[position]);
  }
}

TCellStore::TSpan TCellStore::SpanAt(std::size_t position) {
  const TLocation at = Locate(position);
  const std::size_t first = position - at.Offset;
  // These sizes must match what AddCellChunk allocates, or the span would run past its chunk or
  // stop short of its end.
  const std::size_t cells = at.Chunk == 0               ? kFirstChunkCells
                            : at.Chunk < kGrowingChunks ? kFirstChunkCells << at.Chunk
                                                        : std::size_t{1} << kLastChunkShift;
  // The last chunk may be partly filled, so the span ends at Size_.
  const std::size_t count = std::min(cells, Size_ - first);
  if (at.Chunk == 0) return {first, count, FirstValues_, FirstFlags_};
  const TChunk& chunk = CellChunks_[at.Chunk - 1];
  return {first, count, chunk.Values.get(), chunk.Flags};
}

void TCellStore::AddCellChunk() {
  const std::size_t chunk = CellChunks_.size() + 1;  // the first chunk is FirstValues_
  const unsigned shift = chunk + kFirstChunkShift < kLastChunkShift
                             ? static_cast<unsigned>(chunk) + kFirstChunkShift
                             : kLastChunkShift;
  const std::size_t cells = std::size_t{1} << shift;
  // One block: the values, then one flags byte per cell (cells is a multiple of 8).
  auto values = std::make_unique_for_overwrite<TCellValue[]>(cells + cells / sizeof(TCellValue));
  // The flags share the block that Values owns, so this pointer is never freed by itself.
  auto* flags = reinterpret_cast<TCellFlags*>(values.get() + cells);
  CellChunks_.push_back({std::move(values), flags});
  std::memset(flags, 0, cells);  // every flag None
  // The cursors change only after push_back succeeded; if it throws, they still point into the
  // previous chunk.
  NextValue_ = CellChunks_.back().Values.get();
  EndValue_ = NextValue_ + cells;
  ChunkValues_ = NextValue_;
  ChunkFlags_ = flags;
}

unsigned char* TCellStore::TakeBytesFromNewChunk(std::size_t size) {
  // When the next chunk would be 1024 bytes, a request of 256 opens it, while 257 gets an exact
  // block and leaves FreeBytes_ untouched, so the current chunk stays in use.
  if (size > NextByteChunk_ / 4) {
    ByteChunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
    return ByteChunks_.back().get();
  }
  ByteChunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(NextByteChunk_));
  // Overwriting the cursor gives up whatever was left of the previous chunk.
  FreeBytes_ = ByteChunks_.back().get() + size;
  FreeByteCount_ = NextByteChunk_ - size;
  if (NextByteChunk_ < kLargestByteChunk) NextByteChunk_ *= 2;
  return ByteChunks_.back().get();
}

void TCellStore::AppendBlob(const void* data, std::size_t size, TCellFlags flags) {
  unsigned char* record = nullptr;
  // An empty value takes no bytes: its record pointer stays null.
  if (size > 0) {
    const std::int32_t count = RecordCount(size);
    record = TakeBytes(kRecordHeader + size);
    WriteRecord(record, data, count);
  }
  NewValue(flags).Blob = record;
}

void TCellStore::FreeOwned(const TCell& cell) noexcept {
  // Records in byte chunks are not flagged and must not be deleted singly; their chunk frees them.
  if (!HasFlag(cell.Flags, TCellFlags::Owned)) return;
  // Both forms are single blocks from ::operator new; Text and Blob share the storage.
  ::operator delete(cell.Value.Blob);
  // Clearing pointer and flag makes a second call on the cell do nothing.
  cell.Value.Blob = nullptr;
  cell.Flags = WithoutFlag(cell.Flags, TCellFlags::Owned);
  --OwnedCount_;
}

void TCellStore::ReplaceText(const TCell& cell, std::string_view text) {
  // Text and blob records have one form.
  ReplaceBlob(cell, text.data(), text.size());
}

void TCellStore::ReplaceBlob(const TCell& cell, const void* data, std::size_t size) {
  unsigned char* record = nullptr;
  if (size > 0) {
    const std::int32_t count = RecordCount(size);
    // The new record is complete before the old one is freed, so a failed allocation leaves the
    // cell unchanged and data may point into the cell's own old value.
    record = static_cast<unsigned char*>(::operator new(kRecordHeader + size));
    WriteRecord(record, data, count);
  }
  FreeOwned(cell);
  cell.Value.Blob = record;
  // Drops whatever flags the cell had; an empty replacement ends here, with a null record and
  // nothing owned.
  cell.Flags = TCellFlags::None;
  if (record != nullptr) {
    cell.Flags = TCellFlags::Owned;
    ++OwnedCount_;
  }
}

}  // namespace tamsora::sqlite
