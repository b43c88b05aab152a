// TObjectBlock: storage for a known number of objects of one class in one allocation, shared by
// them. Each object is placed in a slot of its own; the storage goes back to the system once
// the block's creator has dropped its hold and every object placed in it has been freed, in
// whatever order and on whatever threads that happens. A class whose objects may live in a
// block derives from TBlockPlaced, whose allocation functions do that: an object made with a
// TObjectSlot (NewObjectAt) goes in the slot, any other in storage of its own, and every one is
// freed through TObjectBlock.
#pragma once

#include <atomic>
#include <cstddef>

namespace tamsora::common {

class TObjectBlock;

// Where to place one object: a block and the index of a slot not used before.
struct TObjectSlot {
  TObjectBlock* Block;
  std::size_t Index;
};

class TObjectBlock {
 public:
  // A block of count slots for objects of objectSize bytes (aligned to at most 16), held once
  // by the caller (Drop). Throws std::bad_alloc.
  [[nodiscard]] static TObjectBlock* Create(std::size_t count, std::size_t objectSize);
  // Storage of its own for one object of size bytes, outside any block. Throws std::bad_alloc.
  [[nodiscard]] static void* AllocateAlone(std::size_t size);
  // Frees the storage of an object (from Place or AllocateAlone; nil is allowed).
  static void Free(void* object) noexcept;

  [[nodiscard]] std::size_t Count() const noexcept { return Count_; }
  // The storage of slot index for an object of size bytes; the object holds the block until it
  // is freed. Preconditions: index < Count(), size at most the block's object size, and the
  // slot not used before.
  [[nodiscard]] void* Place(std::size_t index, std::size_t size) noexcept;
  // Drops the creator's hold.
  void Drop() noexcept;

  TObjectBlock(const TObjectBlock&) = delete;
  TObjectBlock& operator=(const TObjectBlock&) = delete;

 private:
  TObjectBlock(std::size_t count, std::size_t slotSize) : Count_(count), SlotSize_(slotSize) {}
  ~TObjectBlock() = default;

  std::atomic<std::size_t> Holds_{1};
  std::size_t Count_;
  std::size_t SlotSize_;  // the object size plus the slot header, a multiple of 16
};

// The allocation functions of a class whose objects may live in a TObjectBlock (inherited by
// derived classes, so the most derived class of NewObject uses them too).
struct TBlockPlaced {
  static void* operator new(std::size_t size) { return TObjectBlock::AllocateAlone(size); }
  // Never nil (not noexcept, so that the new-expression needs no check).
  static void* operator new(std::size_t size, const TObjectSlot& slot) {
    return slot.Block->Place(slot.Index, size);
  }
  static void operator delete(void* object) noexcept { TObjectBlock::Free(object); }
  static void operator delete(void* object, const TObjectSlot&) noexcept {
    TObjectBlock::Free(object);
  }
};

}  // namespace tamsora::common
