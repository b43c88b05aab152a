#include "common/object_block.h"

#include <cassert>
#include <new>

namespace tamsora::common {

namespace {

// Every slot (and every object outside a block) starts with a header naming its block (nil
// outside one); the object follows, 16-aligned as the storage of operator new is.
struct alignas(16) TSlotHeader {
  TObjectBlock* Block;
};
constexpr std::size_t kHeader = sizeof(TSlotHeader);
static_assert(kHeader == 16 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);

constexpr std::size_t RoundUp(std::size_t size) { return (size + 15) & ~std::size_t{15}; }

// The slots begin after the block itself, at a 16-aligned offset.
constexpr std::size_t kSlotsOffset = RoundUp(sizeof(TObjectBlock));

TSlotHeader* HeaderOf(void* object) {
  return reinterpret_cast<TSlotHeader*>(static_cast<unsigned char*>(object) - kHeader);
}

}  // namespace

TObjectBlock* TObjectBlock::Create(std::size_t count, std::size_t objectSize) {
  const std::size_t slotSize = kHeader + RoundUp(objectSize);
  void* storage = ::operator new(kSlotsOffset + count * slotSize);
  return new (storage) TObjectBlock(count, slotSize);
}

void* TObjectBlock::AllocateAlone(std::size_t size) {
  void* storage = ::operator new(kHeader + size);
  auto* header = new (storage) TSlotHeader{nullptr};
  return header + 1;
}

void* TObjectBlock::Place(std::size_t index, std::size_t size) noexcept {
  assert(index < Count_ && kHeader + size <= SlotSize_);
  (void)size;
  ++Placed_;
  unsigned char* slot = reinterpret_cast<unsigned char*>(this) + kSlotsOffset + index * SlotSize_;
  auto* header = new (slot) TSlotHeader{this};
  return header + 1;
}

void TObjectBlock::Free(void* object) noexcept {
  if (object == nullptr) return;
  TSlotHeader* header = HeaderOf(object);
  if (header->Block == nullptr) {
    ::operator delete(header);
    return;
  }
  header->Block->Release(1);
}

void TObjectBlock::Drop() noexcept { Release(kCreatorShare - Placed_); }

void TObjectBlock::Release(std::size_t count) noexcept {
  // The last holds go without an atomic step (no other holder is left to change them).
  if (Holds_.load(std::memory_order_acquire) != count &&
      Holds_.fetch_sub(count, std::memory_order_acq_rel) != count) {
    return;
  }
  this->~TObjectBlock();
  ::operator delete(this);
}

}  // namespace tamsora::common
