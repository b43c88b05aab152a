// Storage codes, and cells in heap form: one block per value, as a data set filled by hand
// (TSQLiteDataSet::AddValues) receives them; the data set copies each value into its own cells
// (sqlite_cell_store.h) and frees the block. The routines keep no state and may be called from
// any thread.
//
// Layout by storage code (every block comes from ::operator new):
//   1 integer: 8 bytes, a signed 64-bit integer
//   2 float:   8 bytes, an IEEE double
//   3 text:    length + 1 bytes, 8-bit text and a terminating zero; no cell (nil) is the empty text
//   4 blob:    a TBlobCell; Data is a separate block of Size bytes, nil when Size is 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamsora::sqlite {

inline constexpr std::int32_t kStorageInteger = 1;
inline constexpr std::int32_t kStorageFloat = 2;
inline constexpr std::int32_t kStorageText = 3;
inline constexpr std::int32_t kStorageBlob = 4;

struct TBlobCell {
  void* Data;
  std::int32_t Size;
};

// Each returns a new cell that the caller owns until it hands it to a result set (AddValues) or
// frees it with FreeCell. They throw std::bad_alloc when memory is exhausted.
void* NewIntegerCell(std::int64_t value);
void* NewFloatCell(double value);
// Always a block of text.size() + 1 bytes, also for the empty text.
void* NewTextCell(std::string_view text);
// A blob of size bytes copied from data; size 0 (or less) gives Data nil and Size 0.
void* NewBlobCell(const void* data, std::int32_t size);

// Replaces the data of blob with a copy of size bytes from data (size 0: Data nil); the old data
// block is freed once the copy exists. Throws XQException for a size beyond the signed 32-bit
// range and std::bad_alloc, both leaving blob as it was.
void ReplaceBlobData(TBlobCell& blob, const void* data, std::size_t size);

// Frees cell (nil allowed) as a cell of storageCode: for a blob its data block and then the
// record; any other code frees the one block.
void FreeCell(void* cell, std::int32_t storageCode) noexcept;

}  // namespace tamsora::sqlite
