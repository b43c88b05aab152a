// The token that stands for a provider's open connection in the named objects shared with other
// processes and in the diagnostic trace: 32 bits, never 0, unique among the live connections of
// the machine (platform/connection_token.h says why). SQLite's own handle is pointer-sized and
// could repeat in other processes, so the shared word holds this token instead. One holder per
// provider, used under the provider's lock by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/connection_token.h"

namespace tamsora::sqlite {

class TConnectionTokenHolder {
 public:
  TConnectionTokenHolder() = default;
  TConnectionTokenHolder(const TConnectionTokenHolder&) = delete;
  TConnectionTokenHolder& operator=(const TConnectionTokenHolder&) = delete;
  TConnectionTokenHolder(TConnectionTokenHolder&&) = delete;
  TConnectionTokenHolder& operator=(TConnectionTokenHolder&&) = delete;

  // Takes a new token for a connection being opened, giving back any token still held.
  void Acquire();
  // Gives the token back when the connection closes. Idempotent; never throws.
  void Release() noexcept;
  // The token; 0 while none is held.
  std::uint32_t Value() const { return Token_.Value(); }

 private:
  platform::TConnectionToken Token_;
};

}  // namespace tamsora::sqlite
