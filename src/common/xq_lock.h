// TXQLock (unit Tamsora_Common_ThreadSafe): the module's recursive lock. A waiting thread spins
// about 4000 rounds before it blocks; the owning thread may enter again and must leave as
// often. Speaks the standard spelling too, so std::unique_lock works; TXQLockGuard is the scoped
// holder that the thread-safety analysis sees (state guarded by a TXQLock is read under one).
#pragma once

#include <cstdint>

#include "common/xq_object.h"
#include "platform/recursive_lock.h"
#include "tamsora/thread_annotations.h"

namespace tamsora::common {

class TAMSORA_CAPABILITY("mutex") TXQLock : public TXQObject {
  TAMSORA_CLASS(TXQLock, TXQObject)

  static constexpr std::uint32_t kSpinCount = 4000;

  TXQLock();
  // Precondition: no thread holds the lock.
  ~TXQLock() override;
  TXQLock(const TXQLock&) = delete;
  TXQLock& operator=(const TXQLock&) = delete;

  // Blocks until the calling thread owns the lock (at once when it owns it already).
  void Enter() TAMSORA_ACQUIRE() TAMSORA_NO_THREAD_SAFETY_ANALYSIS { Section_.Lock(); }
  // Releases one entry. Precondition: the calling thread owns the lock.
  void Leave() TAMSORA_RELEASE() TAMSORA_NO_THREAD_SAFETY_ANALYSIS { Section_.Unlock(); }

  void lock() TAMSORA_ACQUIRE() { Enter(); }
  void unlock() TAMSORA_RELEASE() { Leave(); }
  bool try_lock() TAMSORA_TRY_ACQUIRE(true) TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
    return Section_.TryLock();
  }

  // Debug builds: aborts unless the calling thread owns the lock. Release builds: nothing.
  void AssertHeld() const TAMSORA_ASSERT_CAPABILITY(this);

 private:
  platform::TRecursiveLock Section_;
};

// Holds a TXQLock (entered once) from construction to destruction, or to Unlock. Used by one
// thread.
class TAMSORA_SCOPED_CAPABILITY TXQLockGuard {
 public:
  explicit TXQLockGuard(TXQLock& lock) TAMSORA_ACQUIRE(lock) : Lock_(lock) { Lock_.Enter(); }
  ~TXQLockGuard() TAMSORA_RELEASE() {
    if (Held_) Lock_.Leave();
  }
  TXQLockGuard(const TXQLockGuard&) = delete;
  TXQLockGuard& operator=(const TXQLockGuard&) = delete;

  // Leaves the lock before the guard ends. Precondition: not called before.
  void Unlock() TAMSORA_RELEASE() {
    Held_ = false;
    Lock_.Leave();
  }

 private:
  TXQLock& Lock_;
  bool Held_ = true;
};

}  // namespace tamsora::common
