// TXQLock (unit Tamsora_Common_ThreadSafe): the module's recursive lock. A waiting thread spins
// about 4000 rounds before it blocks; the owning thread may enter again and must leave as
// often. Speaks the standard spelling too, so std::scoped_lock and std::unique_lock work.
#pragma once

#include <cstdint>

#include "common/xq_object.h"
#include "platform/recursive_lock.h"

namespace tamsora::common {

class TXQLock : public TXQObject {
  TAMSORA_CLASS(TXQLock, TXQObject)

  static constexpr std::uint32_t kSpinCount = 4000;

  TXQLock();
  // Precondition: no thread holds the lock.
  ~TXQLock() override;
  TXQLock(const TXQLock&) = delete;
  TXQLock& operator=(const TXQLock&) = delete;

  // Blocks until the calling thread owns the lock (at once when it owns it already).
  void Enter() { Section_.Lock(); }
  // Releases one entry. Precondition: the calling thread owns the lock.
  void Leave() { Section_.Unlock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return Section_.TryLock(); }

  // Debug builds: aborts unless the calling thread owns the lock. Release builds: nothing.
  void AssertHeld() const;

 private:
  platform::TRecursiveLock Section_;
};

}  // namespace tamsora::common
