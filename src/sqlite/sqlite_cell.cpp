#include "sqlite/sqlite_cell.h"

#include <cstring>
#include <new>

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
  if (!text.empty()) std::memcpy(cell, text.data(), text.size());
  cell[text.size()] = '\0';
  return cell;
}

void* NewBlobCell(const void* data, std::int32_t size) {
  auto* cell = static_cast<TBlobCell*>(::operator new(sizeof(TBlobCell)));
  cell->Data = nullptr;
  cell->Size = 0;
  if (size > 0) {
    try {
      cell->Data = ::operator new(static_cast<std::size_t>(size));
    } catch (...) {
      ::operator delete(cell);
      throw;
    }
    std::memcpy(cell->Data, data, static_cast<std::size_t>(size));
    cell->Size = size;
  }
  return cell;
}

void FreeCell(void* cell, std::int32_t storageCode) noexcept {
  if (cell == nullptr) return;
  if (storageCode == kStorageBlob) ::operator delete(static_cast<TBlobCell*>(cell)->Data);
  ::operator delete(cell);
}

}  // namespace tamsora::sqlite
