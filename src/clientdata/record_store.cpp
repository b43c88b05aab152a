/*
 * Keeps records as fixed-size slots whose variable-length values are references into one arena
 * that setters append to. Replacing or dropping a value only adds its length to a garbage count;
 * once enough has gathered, compaction copies the live bytes to a new arena and rewrites the
 * references. Between the edit buffer and the records of one store, references change hands as
 * plain bytes. A copy from another store must read the values out first, since that store's
 * offsets mean nothing here.
 */
#include "clientdata/record_store.h"

#include <cstring>
#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

namespace {

constexpr std::size_t kCompactFloor = std::size_t{1} << 20;

// These sizes fix the slot layout, so getters and setters must copy exactly this many bytes per
// kind; the 8 of a variable kind is the size of a TVarRef.
std::uint32_t InlineSize(TStorageKind kind) {
  switch (kind) {
    case TStorageKind::Int16:
    case TStorageKind::UInt16:
      return 2;
    case TStorageKind::Int32:
      return 4;
    case TStorageKind::Boolean:
      return 1;
    default:
      return 8;  // Int64, Double, and the offset + length of a variable value
  }
}

struct TVarRef {
  std::uint32_t Offset;
  std::uint32_t Length;
};

// Fields are packed without padding, so a reference may start at any address: in a store with a
// single field it sits at offset 2. Copying the bytes avoids a misaligned read.
TVarRef LoadRef(const std::uint8_t* at) {
  TVarRef ref{};
  std::memcpy(&ref, at, sizeof ref);
  return ref;
}

void StoreRef(std::uint8_t* at, TVarRef ref) { std::memcpy(at, &ref, sizeof ref); }

}  // namespace

// Offsets are running sums after the status byte and the bitmap: an Int32, a Boolean and a
// variable field start at 1 + 1 = 2, 6 and 7, and the slot is 15 bytes long. InitRecord reads
// SlotSize_, so the edit buffer is prepared last.
TRecordStore::TRecordStore(std::vector<TFieldDef> defs) : Defs_(std::move(defs)) {
  std::size_t offset = 1 + (Defs_.size() + 7) / 8;
  Layout_.reserve(Defs_.size());
  for (const TFieldDef& def : Defs_) {
    const TStorageKind kind = FieldTypeInfo(def.DataType).Storage;
    Layout_.push_back({static_cast<std::uint32_t>(offset), kind});
    offset += InlineSize(kind);
  }
  SlotSize_ = offset;
  Buffer_.resize(SlotSize_);
  InitRecord(Buffer_.data());
}

// Overwrites any references without counting them as garbage, so the caller must have released
// them or handed them to another slot.
void TRecordStore::InitRecord(std::uint8_t* record) const {
  const std::size_t fields = Defs_.size();
  std::memset(record, 0, SlotSize_);
  std::memset(record + 1, 0xFF, fields / 8);
  // Bits past the last field stay 0: ten fields give one byte of 0xFF, then (1 << 2) - 1 = 3.
  if (fields % 8 != 0) record[1 + fields / 8] = static_cast<std::uint8_t>((1U << (fields % 8)) - 1);
}

std::uint8_t* TRecordStore::AppendRecord() {
  Slots_.resize(Slots_.size() + SlotSize_);
  ++Count_;
  std::uint8_t* record = Record(Count_ - 1);
  InitRecord(record);
  return record;
}

// Counts the bytes but leaves the references in the slot, so the slot must be overwritten or
// erased right after; a second release would count them twice.
void TRecordStore::ForgetVariables(const std::uint8_t* record) {
  for (std::size_t field = 0; field < Defs_.size(); ++field) ReleaseVariable(record, field);
}

void TRecordStore::DeleteRecord(std::size_t index) {
  ForgetVariables(Record(index));
  const auto begin = Slots_.begin() + static_cast<std::ptrdiff_t>(index * SlotSize_);
  Slots_.erase(begin, begin + static_cast<std::ptrdiff_t>(SlotSize_));
  --Count_;
}

void TRecordStore::Reserve(std::size_t records, std::size_t arenaBytes) {
  Slots_.reserve(Slots_.size() + records * SlotSize_);
  Arena_.reserve(Arena_.size() + arenaBytes);
}

void TRecordStore::ShrinkToFit() {
  // Copying costs more than the spare room is worth unless a third of the block is spare.
  const auto wasteful = [](std::size_t size, std::size_t capacity) {
    // A capacity of 300,000 bytes is cut only when more than 165,536 of them are spare; the fixed
    // part leaves small blocks alone.
    return capacity - size > capacity / 3 + 65536;
  };
  if (wasteful(Slots_.size(), Slots_.capacity())) Slots_.shrink_to_fit();
  if (wasteful(Arena_.size(), Arena_.capacity())) Arena_.shrink_to_fit();
}

// Reads the record through this store's own layout, hence the need for equal field definitions.
// The strings are owned because the arena may move before they are written back; NULL and inline
// fields leave an empty entry that AdoptVariables skips.
std::vector<std::string> TRecordStore::CopyVariables(const TRecordStore& source,
                                                     const std::uint8_t* record) const {
  std::vector<std::string> values(Defs_.size());
  for (std::size_t field = 0; field < Defs_.size(); ++field) {
    if (!IsInline(Layout_[field].Kind) && !IsNull(record, field)) {
      values[field] = source.GetBytes(record, field);
    }
  }
  return values;
}

void TRecordStore::AdoptVariables(std::uint8_t* target, const std::vector<std::string>& values) {
  for (std::size_t field = 0; field < Defs_.size(); ++field) {
    if (IsInline(Layout_[field].Kind) || IsNull(target, field)) continue;
    // The slot refers to the source's arena: mark it NULL without releasing anything here.
    target[1 + field / 8] = static_cast<std::uint8_t>(target[1 + field / 8] | (1U << (field % 8)));
    SetBytes(target, field, values[field]);
  }
}

void TRecordStore::InsertCopy(std::size_t index, const TRecordStore& source,
                              const std::uint8_t* record) {
  // The values are read before the slots move: record may lie in this store.
  const std::vector<std::uint8_t> slot(record, record + SlotSize_);
  const std::vector<std::string> values = CopyVariables(source, record);
  const auto at = Slots_.begin() + static_cast<std::ptrdiff_t>(index * SlotSize_);
  Slots_.insert(at, slot.begin(), slot.end());
  ++Count_;
  AdoptVariables(Record(index), values);
}

void TRecordStore::ReplaceWithCopy(std::size_t index, const TRecordStore& source,
                                   const std::uint8_t* record) {
  // Copied first because record may be the very slot that is about to be overwritten.
  const std::vector<std::uint8_t> slot(record, record + SlotSize_);
  const std::vector<std::string> values = CopyVariables(source, record);
  std::uint8_t* target = Record(index);
  ForgetVariables(target);
  std::memcpy(target, slot.data(), SlotSize_);
  AdoptVariables(target, values);
}

void TRecordStore::ClearBuffer() {
  ForgetVariables(Buffer_.data());
  InitRecord(Buffer_.data());
}

void TRecordStore::LoadBuffer(std::size_t index) {
  ClearBuffer();
  const std::uint8_t* source = Record(index);
  std::memcpy(Buffer_.data(), source, SlotSize_);
  // The buffer gets copies of the variable values, so that the record keeps its own.
  for (std::size_t field = 0; field < Defs_.size(); ++field) {
    if (IsInline(Layout_[field].Kind) || IsNull(source, field)) continue;
    ClearNull(Buffer_.data(), field);
    // With a length of 0 here, SetBytes releases nothing. Left as copied, the reference would make
    // it count the record's bytes as garbage while the record still uses them.
    StoreRef(Buffer_.data() + Layout_[field].Offset, TVarRef{0, 0});
    const std::string copy(GetBytes(source, field));
    SetBytes(Buffer_.data(), field, copy);
  }
}

// The references move to the record without touching the arena, as both slots point into the same
// one. Only the record's former values become garbage, counted before the copy overwrites their
// lengths.
void TRecordStore::StoreBuffer(std::size_t index) {
  std::uint8_t* target = Record(index);
  ForgetVariables(target);
  std::memcpy(target, Buffer_.data(), SlotSize_);
  InitRecord(Buffer_.data());  // the record owns the values now
}

void TRecordStore::AppendBuffer() {
  Slots_.insert(Slots_.end(), Buffer_.begin(), Buffer_.end());
  ++Count_;
  InitRecord(Buffer_.data());
}

// Frees nothing; CompactIfWasteful reclaims the bytes later. Inline fields must be skipped, as
// their bytes are a number and not a reference.
void TRecordStore::ReleaseVariable(const std::uint8_t* record, std::size_t field) {
  if (IsInline(Layout_[field].Kind) || IsNull(record, field)) return;
  Garbage_ += LoadRef(record + Layout_[field].Offset).Length;
}

void TRecordStore::SetNull(std::uint8_t* record, std::size_t field) {
  // Must come before the bit is set, because a NULL field releases nothing.
  ReleaseVariable(record, field);
  record[1 + field / 8] = static_cast<std::uint8_t>(record[1 + field / 8] | (1U << (field % 8)));
  // GetInteger does not look at the bitmap, so this zeroing is what makes a NULL read as 0.
  std::memset(record + Layout_[field].Offset, 0, InlineSize(Layout_[field].Kind));
}

std::int64_t TRecordStore::GetInteger(const std::uint8_t* record, std::size_t field) const {
  const std::uint8_t* at = record + Layout_[field].Offset;
  switch (Layout_[field].Kind) {
    case TStorageKind::Int16: {
      std::int16_t value;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    case TStorageKind::UInt16: {
      std::uint16_t value;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    case TStorageKind::Int32: {
      std::int32_t value;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    case TStorageKind::Boolean:
      return *at != 0 ? 1 : 0;
    default: {
      std::int64_t value;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
  }
}

void TRecordStore::SetInteger(std::uint8_t* record, std::size_t field, std::int64_t value) {
  std::uint8_t* at = record + Layout_[field].Offset;
  ClearNull(record, field);
  switch (Layout_[field].Kind) {
    case TStorageKind::Int16: {
      const auto narrow = static_cast<std::int16_t>(value);
      std::memcpy(at, &narrow, sizeof narrow);
      break;
    }
    case TStorageKind::UInt16: {
      const auto narrow = static_cast<std::uint16_t>(value);
      std::memcpy(at, &narrow, sizeof narrow);
      break;
    }
    case TStorageKind::Int32: {
      const auto narrow = static_cast<std::int32_t>(value);
      std::memcpy(at, &narrow, sizeof narrow);
      break;
    }
    case TStorageKind::Boolean:
      *at = value != 0 ? 1 : 0;
      break;
    default:
      std::memcpy(at, &value, sizeof value);
      break;
  }
}

double TRecordStore::GetDouble(const std::uint8_t* record, std::size_t field) const {
  double value;
  std::memcpy(&value, record + Layout_[field].Offset, sizeof value);
  return value;
}

void TRecordStore::SetDouble(std::uint8_t* record, std::size_t field, double value) {
  ClearNull(record, field);
  std::memcpy(record + Layout_[field].Offset, &value, sizeof value);
}

std::string_view TRecordStore::GetBytes(const std::uint8_t* record, std::size_t field) const {
  // A value that is empty but not NULL gives an empty view too, so IsNull is needed to tell them
  // apart.
  if (IsNull(record, field)) return {};
  const TVarRef ref = LoadRef(record + Layout_[field].Offset);
  return {Arena_.data() + ref.Offset, ref.Length};
}

void TRecordStore::SetBytes(std::uint8_t* record, std::size_t field, std::string_view bytes) {
  // A view into the arena itself would move with it: copy it out first.
  if (!bytes.empty() && bytes.data() >= Arena_.data() &&
      bytes.data() < Arena_.data() + Arena_.size()) {
    const std::string copy(bytes);
    SetBytes(record, field, copy);
    return;
  }
  // Garbage counts towards the limit as well, since it still occupies the arena. Throwing here,
  // before anything is released, leaves the field's old value in place.
  if (Arena_.size() + bytes.size() > kMaxArenaBytes) {
    throw XQException("Client dataset: the record data would pass " +
                      std::to_string(kMaxArenaBytes) + " bytes");
  }
  ReleaseVariable(record, field);
  ClearNull(record, field);
  const TVarRef ref{static_cast<std::uint32_t>(Arena_.size()),
                    static_cast<std::uint32_t>(bytes.size())};
  Arena_.insert(Arena_.end(), bytes.begin(), bytes.end());
  StoreRef(record + Layout_[field].Offset, ref);
  // Runs only once the slot holds the new reference; compaction drops bytes that no slot refers
  // to.
  CompactIfWasteful();
}

void TRecordStore::CompactIfWasteful() {
  // Both limits must be met: in a 3 MiB arena, 1.2 MiB of garbage stays (2.4 < 3) and 1.5 MiB is
  // compacted. A compaction thus never copies more bytes than it gives back.
  if (Garbage_ < kCompactFloor || Garbage_ * 2 < Arena_.size()) return;
  std::vector<char> compacted;
  compacted.reserve(Arena_.size() - Garbage_);
  const auto move = [&](std::uint8_t* record) {
    for (std::size_t field = 0; field < Defs_.size(); ++field) {
      if (IsInline(Layout_[field].Kind) || IsNull(record, field)) continue;
      std::uint8_t* at = record + Layout_[field].Offset;
      TVarRef ref = LoadRef(at);
      const char* from = Arena_.data() + ref.Offset;
      ref.Offset = static_cast<std::uint32_t>(compacted.size());
      compacted.insert(compacted.end(), from, from + ref.Length);
      StoreRef(at, ref);
    }
  };
  // Every slot must be visited, the edit buffer included: a reference left out would keep its
  // offset into the old arena.
  for (std::size_t index = 0; index < Count_; ++index) move(Record(index));
  move(Buffer_.data());
  Arena_ = std::move(compacted);
  Garbage_ = 0;
}

}  // namespace tamsora::clientdata
