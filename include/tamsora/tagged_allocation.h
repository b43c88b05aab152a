// Tagged blocks: the allocation format that the module's operator new/delete and a host's global
// operator new/delete share, so that a block is always released by the allocator that made it,
// whichever side deletes it (a string made by the module and freed by the host, a Variant made
// by the host and destroyed inside the module, a block made before the module adopted the
// host's memory manager and freed after it handed the manager back).
//
// Layout: every block handed out is preceded by a 16-byte header
//
//   offset -16  const THostMemoryManager* Maker   the manager that made the raw block, nil for
//                                                 the C allocator (malloc/free)
//   offset  -8  std::uint32_t Offset              bytes from the raw block to the user pointer
//   offset  -4  std::uint32_t Magic               kTaggedBlockMagic
//
// The user pointer is aligned to 16 or to the requested larger alignment. Thread-safe: the
// functions keep no state of their own.
//
// A side defines its global operators by defining TAMSORA_TAGGED_MAKER() (an expression giving
// the manager of new blocks, nil for the C allocator) and TAMSORA_DEFINE_TAGGED_OPERATORS before
// including this header in exactly one source file of its binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tamsora/host_link.h"

namespace tamsora::tagged {

inline constexpr std::uint32_t kTaggedBlockMagic = 0x54414753U;  // "TAGS"
inline constexpr std::size_t kHeaderSize = 16;

struct TBlockHeader {
  const THostMemoryManager* Maker;
  std::uint32_t Offset;
  std::uint32_t Magic;
};
static_assert(sizeof(TBlockHeader) == kHeaderSize);

// A block of size bytes aligned to 16 or to alignment when that is a larger power of two, made
// by maker (nil: the C allocator). Nil when the allocator has no memory.
inline void* Allocate(const THostMemoryManager* maker, std::size_t size, std::size_t alignment) {
  // Allocators hand out 16-aligned raw blocks, so the header alone keeps the user pointer
  // 16-aligned; a larger alignment needs room for the shift up to the next boundary.
  const std::size_t extra = alignment > kHeaderSize ? kHeaderSize + alignment - 1 : kHeaderSize;
  if (size > SIZE_MAX - extra) return nullptr;
  void* raw = maker != nullptr ? maker->Allocate(size + extra) : std::malloc(size + extra);
  if (raw == nullptr) return nullptr;
  const auto rawAddress = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t user = rawAddress + kHeaderSize;
  if (alignment > kHeaderSize) user = (user + alignment - 1) & ~(alignment - 1);
  const TBlockHeader header{maker, static_cast<std::uint32_t>(user - rawAddress),
                            kTaggedBlockMagic};
  std::memcpy(reinterpret_cast<void*>(user - kHeaderSize), &header, sizeof header);
  return reinterpret_cast<void*>(user);
}

// The manager that made block (nil: the C allocator); false when block carries no tag.
inline bool MakerOf(const void* block, const THostMemoryManager*& maker) {
  TBlockHeader header;
  std::memcpy(&header, static_cast<const char*>(block) - kHeaderSize, sizeof header);
  if (header.Magic != kTaggedBlockMagic) return false;
  maker = header.Maker;
  return true;
}

// Releases a block of Allocate through the allocator that made it; nil is ignored. A block
// without a tag cannot be ours: it is handed to free(), the allocator every untagged C++ runtime
// on this platform uses.
inline void Release(void* block) noexcept {
  if (block == nullptr) return;
  TBlockHeader header;
  std::memcpy(&header, static_cast<char*>(block) - kHeaderSize, sizeof header);
  if (header.Magic != kTaggedBlockMagic) {
    std::free(block);
    return;
  }
  void* raw = static_cast<char*>(block) - header.Offset;
  // Spoil the tag so that a second release of the same block is not taken for a live one.
  const std::uint32_t spoiled = 0;
  std::memcpy(static_cast<char*>(block) - sizeof(std::uint32_t), &spoiled, sizeof spoiled);
  if (header.Maker != nullptr) {
    header.Maker->Release(raw);
  } else {
    std::free(raw);
  }
}

}  // namespace tamsora::tagged

#ifdef TAMSORA_DEFINE_TAGGED_OPERATORS

namespace tamsora::tagged {

// operator new's rule: retry through the new-handler until it gives up; std::bad_alloc then.
inline void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = Allocate(TAMSORA_TAGGED_MAKER(), size, alignment)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

inline void* AllocateOrNil(std::size_t size, std::size_t alignment) noexcept {
  try {
    return AllocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tamsora::tagged

// NOLINTBEGIN(misc-new-delete-overloads,misc-definitions-in-headers)
void* operator new(std::size_t size) { return tamsora::tagged::AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return tamsora::tagged::AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return tamsora::tagged::AllocateOrNil(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return tamsora::tagged::AllocateOrNil(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return tamsora::tagged::AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return tamsora::tagged::AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return tamsora::tagged::AllocateOrNil(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return tamsora::tagged::AllocateOrNil(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { tamsora::tagged::Release(block); }
void operator delete[](void* block) noexcept { tamsora::tagged::Release(block); }
void operator delete(void* block, std::size_t) noexcept { tamsora::tagged::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { tamsora::tagged::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  tamsora::tagged::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  tamsora::tagged::Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept { tamsora::tagged::Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { tamsora::tagged::Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  tamsora::tagged::Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  tamsora::tagged::Release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  tamsora::tagged::Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  tamsora::tagged::Release(block);
}
// NOLINTEND(misc-new-delete-overloads,misc-definitions-in-headers)

#endif  // TAMSORA_DEFINE_TAGGED_OPERATORS
