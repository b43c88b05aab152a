// TObjectBlock: storage for a known number of objects of one class in one allocation, shared by
// them. Each object is placed in a slot of its own; the storage goes back to the system once
// the block's creator has dropped its hold and every object placed in it has been freed, in
// whatever order and on whatever threads that happens. A class whose objects may live in a
// block derives from TBlockPlaced, whose allocation functions do that: an object made with a
// TObjectSlot (NewInterfaceAt) goes in the slot, any other in storage of its own, and every one is
// freed through TObjectBlock.
//
// Threads: the creator places objects and drops its hold on one thread at a time (placing is
// not atomic: the creator counts what it placed and gives those holds to the objects when it
// drops its own); the objects are freed on any thread.
#pragma once

#include <atomic>
#include <cstddef>

namespace tamsora::common {

class TObjectBlock;

// Where to place one object: a block and the index of a slot not used before.
struct TObjectSlot {
  TObjectBlock* Block;
  std::size_t Index;

  // The storage of the object placed in the slot.
  [[nodiscard]] void* Storage() const noexcept;
};

class TObjectBlock {
 public:
  // Every slot (and every object outside a block) starts with a header of this size naming its
  // block (nil outside one); the object follows, 16-aligned as the storage of operator new is.
  static constexpr std::size_t kSlotHeader = 16;

  // A block of count slots for objects of objectSize bytes (aligned to at most 16), held once
  // by the caller (Drop). Throws std::bad_alloc.
  [[nodiscard]] static TObjectBlock* Create(std::size_t count, std::size_t objectSize);
  // Storage of its own for one object of size bytes, outside any block. Throws std::bad_alloc.
  [[nodiscard]] static void* AllocateAlone(std::size_t size);
  // Frees the storage of an object (from Place or AllocateAlone; nil is allowed).
  static void Free(void* object) noexcept;

  [[nodiscard]] std::size_t Count() const noexcept { return Count_; }
  // The storage of slot index for an object of size bytes; the object holds the block until it
  // is freed. Preconditions: the creator's hold not dropped, index < Count(), size at most the
  // block's object size, and the slot not used before.
  [[nodiscard]] void* Place(std::size_t index, std::size_t size) noexcept;
  // The storage Place gave slot index. Precondition: index < Count().
  [[nodiscard]] void* Storage(std::size_t index) const noexcept;
  // Drops the creator's hold, and the holds of destroyedInPlace objects that the creator
  // destroyed in their slots without freeing them (their destructors run, their storage is the
  // block's).
  void Drop(std::size_t destroyedInPlace = 0) noexcept;

  TObjectBlock(const TObjectBlock&) = delete;
  TObjectBlock& operator=(const TObjectBlock&) = delete;

 private:
  TObjectBlock(std::size_t count, std::size_t slotSize) : Count_(count), SlotSize_(slotSize) {}
  ~TObjectBlock() = default;

  // Drops count holds; the last one frees the block.
  void Release(std::size_t count) noexcept;

  // The slots begin after the block itself, at a 16-aligned offset.
  static constexpr std::size_t kSlotsOffset = 32;
  // The start of slot index.
  [[nodiscard]] unsigned char* Slot(std::size_t index) const noexcept;

  // The creator holds kCreatorShare, more than there can be objects: no object freed before the
  // creator's drop can end the block. Its drop keeps one hold for each object it placed.
  static constexpr std::size_t kCreatorShare = std::size_t{1} << (sizeof(std::size_t) * 8 - 2);

  std::atomic<std::size_t> Holds_{kCreatorShare};
  std::size_t Placed_ = 0;  // the creator's: objects placed so far
  std::size_t Count_;
  std::size_t SlotSize_;  // the object size plus the slot header, a multiple of 16
};

inline unsigned char* TObjectBlock::Slot(std::size_t index) const noexcept {
  return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(this)) + kSlotsOffset +
         index * SlotSize_;
}
inline void* TObjectBlock::Storage(std::size_t index) const noexcept {
  return Slot(index) + kSlotHeader;
}
inline void* TObjectSlot::Storage() const noexcept { return Block->Storage(Index); }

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
