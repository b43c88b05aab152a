/*
 * Hands out object storage behind a header whose block pointer tells Free where the memory came
 * from: nil means an allocation of its own, anything else a shared block. Create starts a block
 * with the creator's large share, Place only counts objects, and Drop settles that count against
 * the share. Whichever Release takes the last holds frees the whole allocation.
 */
#include "common/object_block.h"

#include <cassert>
#include <new>

namespace tamsora::common {

namespace {

struct alignas(16) TSlotHeader {
  TObjectBlock* Block;
};
static_assert(sizeof(TSlotHeader) == TObjectBlock::kSlotHeader &&
              __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);

// Rounds up to a multiple of 16, so 40 becomes 48 and the next slot's header stays aligned.
constexpr std::size_t RoundUp(std::size_t size) { return (size + 15) & ~std::size_t{15}; }

TSlotHeader* HeaderOf(void* object) {
  return reinterpret_cast<TSlotHeader*>(static_cast<unsigned char*>(object) -
                                        TObjectBlock::kSlotHeader);
}

}  // namespace

TObjectBlock* TObjectBlock::Create(std::size_t count, std::size_t objectSize) {
  static_assert(kSlotsOffset >= sizeof(TObjectBlock) && kSlotsOffset % 16 == 0);
  const std::size_t slotSize = kSlotHeader + RoundUp(objectSize);
  void* storage = ::operator new(kSlotsOffset + count * slotSize);
  return new (storage) TObjectBlock(count, slotSize);
}

void* TObjectBlock::AllocateAlone(std::size_t size) {
  void* storage = ::operator new(kSlotHeader + size);
  auto* header = new (storage) TSlotHeader{nullptr};
  return header + 1;
}

void* TObjectBlock::Place(std::size_t index, std::size_t size) noexcept {
  assert(index < Count_ && kSlotHeader + size <= SlotSize_);
  (void)size;
  ++Placed_;
  auto* header = new (Slot(index)) TSlotHeader{this};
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

void TObjectBlock::Drop(std::size_t destroyedInPlace) noexcept {
  assert(destroyedInPlace <= Placed_);
  // With 3 placed and 1 destroyed in place this releases the share less 2, leaving one hold for
  // each of the other two; an object freed earlier has already taken its hold off.
  Release(kCreatorShare - Placed_ + destroyedInPlace);
}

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
