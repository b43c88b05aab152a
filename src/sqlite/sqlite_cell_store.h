// TCellStore: the values of one SQLite result set, without a heap block per value. Each value is
// an 8-byte TCellValue with a flags byte, in a chunk of cells: numbers live in the cell itself,
// texts and blobs point into byte chunks that the store owns (one allocation per chunk, all
// freed together). A value
// replaced later through a setter may take a block of its own (TCellFlags::Owned), which the store
// frees when the value is replaced again or the store goes. Used by one thread at a time.
//
// Value forms by storage code (see sqlite_cell.h for the codes):
//   1 integer: Integer, the signed 64-bit value
//   2 float:   Float
//   3 text:    Text, a record of a 32-bit byte count followed by the 8-bit text (zero bytes
//              included: a text is read by its count); nil is the absent text (read as empty,
//              GetValue Null), while an SQL NULL or an empty value points to EmptyText()
//   4 blob:    Blob, a record of the same form; nil is the empty blob
// Flags: Null marks a value that arrived as an SQL NULL (cleared by every write).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tamsora::sqlite {

// The value of a cell: 8 bytes. Its flags (TCell) are kept apart, one byte each.
union TCellValue {
  std::int64_t Integer;
  double Float;
  const char* Text;
  unsigned char* Blob;
};
static_assert(sizeof(TCellValue) == 8);

// The flags of a cell: bits, in a type of their own (stores through it cannot alias other
// data, as stores of a plain byte could).
enum class TCellFlags : std::uint8_t {
  None = 0,
  Null = 1,   // the value arrived as an SQL NULL
  Owned = 2,  // Text or Blob is a block of its own
};
constexpr bool HasFlag(TCellFlags flags, TCellFlags flag) {
  return (static_cast<unsigned>(flags) & static_cast<unsigned>(flag)) != 0;
}
constexpr TCellFlags WithoutFlag(TCellFlags flags, TCellFlags flag) {
  return static_cast<TCellFlags>(static_cast<unsigned>(flags) & ~static_cast<unsigned>(flag));
}

// A cell as the store hands it out: its value and its flags, both in the store (a view: it
// stays valid while the store does).
struct TCell {
  TCellValue& Value;
  TCellFlags& Flags;
};

// The bytes of a text or blob record (nil: no bytes). A record is a 32-bit byte count followed
// by the bytes.
[[nodiscard]] inline std::string_view RecordBytes(const void* record) noexcept {
  if (record == nullptr) return {};
  std::int32_t size = 0;
  std::memcpy(&size, record, sizeof size);
  return {static_cast<const char*>(record) + sizeof size, static_cast<std::size_t>(size)};
}
[[nodiscard]] inline std::string_view BlobBytes(const unsigned char* blob) noexcept {
  return RecordBytes(blob);
}
[[nodiscard]] inline std::string_view TextBytes(const char* text) noexcept {
  return RecordBytes(text);
}

class TCellStore {
 public:
  // The first cell chunk and the first bytes live in the store itself, so a small result
  // needs no chunk of its own.
  TCellStore()
      : NextValue_(FirstValues_),
        EndValue_(FirstValues_ + kFirstChunkCells),
        ChunkValues_(FirstValues_),
        ChunkFlags_(FirstFlags_) {}
  // Frees the owned blocks and every chunk.
  ~TCellStore();
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;
  TCellStore(TCellStore&&) = delete;
  TCellStore& operator=(TCellStore&&) = delete;

  [[nodiscard]] std::size_t Size() const { return Size_; }
  [[nodiscard]] bool Empty() const { return Size_ == 0; }

  // The cells of one chunk from First on: Count of them, at Values and Flags. A span stays
  // valid while the store does; cells appended later are not in it.
  struct TSpan {
    std::size_t First = 0;
    std::size_t Count = 0;
    TCellValue* Values = nullptr;
    TCellFlags* Flags = nullptr;
  };
  // The filled part of the chunk that holds position. Precondition: position < Size().
  [[nodiscard]] TSpan SpanAt(std::size_t position);

  // The cell at position. Precondition: position < Size().
  [[nodiscard]] TCell operator[](std::size_t position) {
    const TLocation at = Locate(position);
    if (at.Chunk == 0) return {FirstValues_[at.Offset], FirstFlags_[at.Offset]};
    const TChunk& found = CellChunks_[at.Chunk - 1];
    return {found.Values[at.Offset], found.Flags[at.Offset]};
  }

  // Appending, in order. Each throws std::bad_alloc (XQException for a blob beyond the signed
  // 32-bit range) and leaves the store as it was.
  void AppendInteger(std::int64_t value, TCellFlags flags = TCellFlags::None) {
    NewValue(flags).Integer = value;
  }
  void AppendFloat(double value, TCellFlags flags = TCellFlags::None) {
    NewValue(flags).Float = value;
  }
  // text, every byte of it, is copied into the store as a record.
  void AppendText(std::string_view text, TCellFlags flags = TCellFlags::None) {
    const char* stored = EmptyText();
    if (!text.empty()) {
      const std::int32_t count = RecordCount(text.size());
      unsigned char* record = TakeBytes(sizeof count + text.size());
      std::memcpy(record, &count, sizeof count);
      std::memcpy(record + sizeof count, text.data(), text.size());
      stored = reinterpret_cast<const char*>(record);
    }
    NewValue(flags).Text = stored;
  }
  // The absent text (nil).
  void AppendAbsentText() { NewValue(TCellFlags::None).Text = nullptr; }
  // size bytes from data are copied into the store; size 0 gives the empty blob (nil).
  void AppendBlob(const void* data, std::size_t size, TCellFlags flags = TCellFlags::None);

  // Replacing through a setter: the old value's own block (if any) is freed once the new one
  // exists. Text: an own record; absent (nil) when text is empty. Blob: an
  // own record; nil when size is 0. Throw as the appends, leaving cell as it was. Both clear
  // TCellFlags::Null.
  void ReplaceText(const TCell& cell, std::string_view text);
  void ReplaceBlob(const TCell& cell, const void* data, std::size_t size);

  // The empty text record that SQL NULLs and empty values point to.
  static const char* EmptyText() {
    static constexpr char kEmptyRecord[sizeof(std::int32_t)] = {};
    return kEmptyRecord;
  }

 private:
  // A chunk after the first: its values, then its flags, in one block.
  struct TChunk {
    std::unique_ptr<TCellValue[]> Values;
    TCellFlags* Flags;
  };

  // Where a position lies: its chunk (0 the first) and its offset in that chunk.
  struct TLocation {
    std::size_t Chunk;
    std::size_t Offset;
  };
  static TLocation Locate(std::size_t position) {
    // Cells held by the chunks that grow: kFirstChunkCells * (1 + 2 + ... + 2^(kGrowingChunks
    // - 1)); every chunk after them holds 2^kLastChunkShift.
    constexpr std::size_t kGrowingCells =
        kFirstChunkCells * ((std::size_t{1} << kGrowingChunks) - 1);
    if (position < kGrowingCells) {
      const auto chunk =
          static_cast<std::size_t>(std::bit_width((position >> kFirstChunkShift) + 1)) - 1;
      return {chunk, position - kFirstChunkCells * ((std::size_t{1} << chunk) - 1)};
    }
    const std::size_t rest = position - kGrowingCells;
    return {kGrowingChunks + (rest >> kLastChunkShift),
            rest & ((std::size_t{1} << kLastChunkShift) - 1)};
  }

  // The next cell, with flags. The flags of a new chunk start as None, so that most appends
  // store none.
  TCellValue& NewValue(TCellFlags flags) {
    if (NextValue_ == EndValue_) AddCellChunk();
    ++Size_;
    if (flags != TCellFlags::None) ChunkFlags_[NextValue_ - ChunkValues_] = flags;
    return *NextValue_++;
  }
  void AddCellChunk();
  // The byte count of a record of size bytes; throws XQException beyond the signed 32-bit range.
  static std::int32_t RecordCount(std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX)) RefuseRecordSize(size);
    return static_cast<std::int32_t>(size);
  }
  [[noreturn]] static void RefuseRecordSize(std::size_t size);
  // size bytes in a byte chunk (no alignment: the bytes are read byte-wise).
  [[nodiscard]] unsigned char* TakeBytes(std::size_t size) {
    if (size > FreeByteCount_) return TakeBytesFromNewChunk(size);
    unsigned char* bytes = FreeBytes_;
    FreeBytes_ += size;
    FreeByteCount_ -= size;
    return bytes;
  }
  // TakeBytes when the current chunk has too few: a new chunk, or one of its own for a large
  // value.
  [[nodiscard]] unsigned char* TakeBytesFromNewChunk(std::size_t size);
  void FreeOwned(const TCell& cell) noexcept;

  // Cell chunks grow from kFirstChunkShift to kLastChunkShift bits of cells, then stay there;
  // the first one is FirstValues_ and FirstFlags_, the others are in CellChunks_. The inline
  // chunk and bytes stay small, so that a data set remains a small block for the allocator (a
  // large one has a common allocator tidy its free lists at every query).
  static constexpr unsigned kFirstChunkShift = 4;
  static constexpr unsigned kLastChunkShift = 16;
  static constexpr std::size_t kFirstChunkCells = std::size_t{1} << kFirstChunkShift;
  static constexpr unsigned kGrowingChunks = kLastChunkShift - kFirstChunkShift + 1;
  static constexpr std::size_t kFirstBytes = 256;

  TCellValue FirstValues_[kFirstChunkCells];
  TCellFlags FirstFlags_[kFirstChunkCells]{};
  std::vector<TChunk> CellChunks_;
  TCellValue* NextValue_;
  TCellValue* EndValue_;
  TCellValue* ChunkValues_;  // the values and the flags of the chunk appended to
  TCellFlags* ChunkFlags_;
  std::size_t Size_ = 0;
  unsigned char FirstBytes_[kFirstBytes];
  std::vector<std::unique_ptr<unsigned char[]>> ByteChunks_;
  unsigned char* FreeBytes_ = FirstBytes_;
  std::size_t FreeByteCount_ = kFirstBytes;
  std::size_t NextByteChunk_ = 2 * kFirstBytes;
  std::size_t OwnedCount_ = 0;
};

}  // namespace tamsora::sqlite
