/*
 * Hands the spin count to the platform's recursive lock; the ownership check is an assert, so
 * defining NDEBUG removes it.
 */
#include "common/xq_lock.h"

#include <cassert>

namespace tamsora::common {

TXQLock::TXQLock() : Section_(kSpinCount) {}

TXQLock::~TXQLock() = default;

void TXQLock::AssertHeld() const {
  assert(Section_.IsHeldByCurrentThread() && "TXQLock not held by the calling thread");
}

TAMSORA_REGISTER_CLASS(TXQLock, "Tamsora_Common_ThreadSafe")

}  // namespace tamsora::common
