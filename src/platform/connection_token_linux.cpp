/*
 * Hands out slots from one process-wide bitset and packs each with the process identifier into a
 * token. Acquire marks a slot under the mutex, a move leaves 0 behind in its source, and Give
 * clears the bit again. HolderIsRunning looks only at the process identifier, not at the table.
 */
#include <unistd.h>

#include <bitset>
#include <mutex>
#include <utility>

#include "platform/connection_token.h"
#include "platform/process_info.h"

namespace tamsora::platform {

namespace {

constexpr unsigned kSlotBits = 10;
constexpr std::uint32_t kSlotCount = 1U << kSlotBits;
constexpr std::uint32_t kSlotMask = kSlotCount - 1;

// The slots in use in this process. A child created by fork inherits a copy, which is harmless:
// its tokens carry its own process identifier.
struct TSlotTable {
  std::mutex Guard;
  std::bitset<kSlotCount> Taken;
};

TSlotTable& Slots() {
  static TSlotTable table;
  return table;
}

}  // namespace

TConnectionToken::~TConnectionToken() { Give(); }

TConnectionToken::TConnectionToken(TConnectionToken&& other) noexcept
    : Value_(std::exchange(other.Value_, 0)) {}

TConnectionToken& TConnectionToken::operator=(TConnectionToken&& other) noexcept {
  if (this != &other) {
    Give();
    Value_ = std::exchange(other.Value_, 0);
  }
  return *this;
}

TConnectionToken TConnectionToken::Acquire() {
  TConnectionToken token;
  TSlotTable& slots = Slots();
  const std::scoped_lock guard(slots.Guard);
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
    if (!slots.Taken[slot]) {
      slots.Taken[slot] = true;
      // Process 5 with slot 3 gives 5 * 1024 + 3 = 5123; Give recovers the slot as 5123 & 1023 =
      // 3, HolderIsRunning the process as 5123 >> 10 = 5.
      token.Value_ = (static_cast<std::uint32_t>(::getpid()) << kSlotBits) | slot;
      break;
    }
  }
  return token;
}

bool TConnectionToken::HolderIsRunning(std::uint32_t token) {
  return ProcessIsRunning(token >> kSlotBits);
}

void TConnectionToken::Give() noexcept {
  // Without this test an empty or moved-from token would free slot 0, which another token may
  // hold.
  if (Value_ == 0) return;
  TSlotTable& slots = Slots();
  const std::scoped_lock guard(slots.Guard);
  slots.Taken[Value_ & kSlotMask] = false;
  Value_ = 0;
}

}  // namespace tamsora::platform
