// Connection tokens: 32-bit values that tell the open database connections of this machine
// apart in memory shared between processes. A token is the process identifier (below 2^22, the
// kernel's largest pid_max) shifted left by 10 bits, plus a slot number 0 to 1023 that is unique
// among the live tokens of the process. So two live tokens of one process differ in the slot and
// two of different processes in the process identifier; no token is 0, since process
// identifiers start at 1. Processes in different pid namespaces that share the shared-memory
// directory are not told apart. Thread-safe: the slots of a process are guarded by one mutex.
#pragma once

#include <cstdint>

namespace tamsora::platform {

class TConnectionToken {
 public:
  // No token: Value() is 0.
  TConnectionToken() = default;
  // Gives the slot back.
  ~TConnectionToken();
  TConnectionToken(const TConnectionToken&) = delete;
  TConnectionToken& operator=(const TConnectionToken&) = delete;
  TConnectionToken(TConnectionToken&& other) noexcept;
  TConnectionToken& operator=(TConnectionToken&& other) noexcept;

  // A new token holding the lowest free slot of this process. When all 1024 slots are taken the
  // result holds no token (Value() 0): such a connection is simply not told apart.
  static TConnectionToken Acquire();

  // The token, or 0 when none is held.
  std::uint32_t Value() const { return Value_; }

  // Whether the process that took token (any process of the machine) still runs. A process
  // identifier the system has given to a new process since counts as running.
  [[nodiscard]] static bool HolderIsRunning(std::uint32_t token);

 private:
  void Give() noexcept;

  std::uint32_t Value_ = 0;
};

}  // namespace tamsora::platform
