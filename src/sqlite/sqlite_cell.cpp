/*
 * Builds, refills and frees cells as raw blocks. A cell does not record its own kind, so the
 * storage code given to FreeCell must match the routine that made it. NewBlobCell starts with an
 * empty record and has ReplaceBlobData fill it.
 */
#include "sqlite/sqlite_cell.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::sqlite {

void* NewIntegerCell(std::int64_t value) {
  void* cell = ::operator new(sizeof value);
  std::memcpy(cell, &value, sizeof value);
  return cell;
}

void* NewFloatCell(double value) {
  void* cell = ::operator new(sizeof value);
  std::memcpy(cell, &value, sizeof value);
  return cell;
}

void* NewTextCell(std::string_view text) {
  auto* cell = static_cast<char*>(::operator new(text.size() + 1));
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!text.empty()) std::memcpy(cell, text.data(), text.size());
  cell[text.size()] = '\0';
  return cell;
}

void* NewBlobCell(const void* data, std::int32_t size) {
  auto* cell = static_cast<TBlobCell*>(::operator new(sizeof(TBlobCell)));
  // The memory is raw, and ReplaceBlobData frees the old Data, so it must be nil first.
  cell->Data = nullptr;
  cell->Size = 0;
  if (size > 0) {
    // The caller has no pointer to the record yet, so a failed copy has to free it here.
    try {
      ReplaceBlobData(*cell, data, static_cast<std::size_t>(size));
    } catch (...) {
      ::operator delete(cell);
      throw;
    }
  }
  return cell;
}

void ReplaceBlobData(TBlobCell& blob, const void* data, std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw XQException("A value of " + std::to_string(size) + " bytes does not fit a blob cell");
  }
  // Copying before freeing also lets data point into the blob's present block.
  void* replacement = nullptr;
  if (size > 0) {
    replacement = ::operator new(size);
    std::memcpy(replacement, data, size);
  }
  ::operator delete(blob.Data);
  blob.Data = replacement;
  blob.Size = static_cast<std::int32_t>(size);
}

void FreeCell(void* cell, std::int32_t storageCode) noexcept {
  if (cell == nullptr) return;
  if (storageCode == kStorageBlob) ::operator delete(static_cast<TBlobCell*>(cell)->Data);
  ::operator delete(cell);
}

}  // namespace tamsora::sqlite
