/*
 * Lends prepared statements from fixed slots and takes over newly prepared ones once their text
 * has recurred. Take can pass a miss's hash on to Keep, sparing a second hashing. Lending and
 * keeping stamp LastUse from one counter, so the smallest value marks the least recently used
 * entry.
 */
#include "sqlite/sqlite_statement_cache.h"

#include <new>
#include <string>
#include <utility>

namespace tamsora::sqlite {

TStatementEntry* TSQLiteStatementCache::Take(std::string_view sql8,
                                             std::optional<std::size_t>* hash) {
  // A repeat of the last statement is found by comparing text alone, before any hash is computed.
  if (Matches(*LastTaken_, sql8)) return Lend(*LastTaken_);
  const std::size_t textHash = StatementTextHash(sql8);
  for (TStatementEntry& slot : Slots_) {
    if (Matches(slot, sql8, textHash)) return Lend(slot);
  }
  if (hash != nullptr) *hash = textHash;
  return nullptr;
}

void TSQLiteStatementCache::Give(TStatementEntry& entry) noexcept {
  if (entry.Stmt != nullptr) Rest(entry.Stmt);
  entry.InUse = false;
}

void TSQLiteStatementCache::Keep(TStatementEntry&& entry, std::string_view sql8,
                                 std::optional<std::size_t> textHash) noexcept {
  if (entry.Stmt == nullptr) return;
  const std::size_t hash = textHash ? *textHash : StatementTextHash(sql8);
  if (!SeenBefore(hash)) {  // a first run: the text is only remembered
    Discard(entry);
    return;
  }
  Rest(entry.Stmt);
  TStatementEntry* target = nullptr;
  // The scan runs on past a free slot because a later one may hold the same text, even lent out,
  // which Take does not match.
  for (TStatementEntry& slot : Slots_) {
    if (slot.Stmt != nullptr && slot.Sql8Hash == hash && slot.Sql8 == sql8) {
      target = nullptr;  // cached already: the new one is not needed
      break;
    }
    if (slot.InUse) continue;
    // An empty slot beats a filled one; among filled slots with LastUse 5, 3 and 9, the one with 3
    // goes.
    if (target == nullptr || slot.Stmt == nullptr ||
        (target->Stmt != nullptr && slot.LastUse < target->LastUse)) {
      target = &slot;
    }
  }
  if (target == nullptr) {
    Discard(entry);
    return;
  }
  try {
    // Copied first: if this throws, the old statement is intact and entry still owns the new one.
    std::string text(sql8);
    if (target->Stmt != nullptr) Api_.finalize(target->Stmt);
    *target = std::move(entry);
    target->Sql8 = std::move(text);
  } catch (const std::bad_alloc&) {  // no room for the text: the statement is not kept
    Discard(entry);
    return;
  }
  target->Sql8Hash = hash;
  target->InUse = false;
  target->LastUse = ++Uses_;
  entry = TStatementEntry{};  // the statement now belongs to the cache
}

bool TSQLiteStatementCache::SeenBefore(std::size_t hash) noexcept {
  for (std::size_t i = 0; i < SeenCount_; ++i) {
    if (SeenHashes_[i] == hash) return true;
  }
  // A ring of 32: the 33rd new hash overwrites the first.
  SeenHashes_[NextSeen_] = hash;
  NextSeen_ = (NextSeen_ + 1) % kSeenCapacity;
  if (SeenCount_ < kSeenCapacity) ++SeenCount_;
  return false;
}

void TSQLiteStatementCache::Clear() noexcept {
  SeenCount_ = 0;
  NextSeen_ = 0;
  for (TStatementEntry& slot : Slots_) {
    if (slot.Stmt != nullptr) Api_.finalize(slot.Stmt);
    slot = TStatementEntry();
  }
}

std::size_t TSQLiteStatementCache::Size() const {
  std::size_t size = 0;
  for (const TStatementEntry& slot : Slots_) size += slot.Stmt != nullptr ? 1 : 0;
  return size;
}

}  // namespace tamsora::sqlite
