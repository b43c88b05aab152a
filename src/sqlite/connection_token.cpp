/*
 * Changes the held token by assigning over it; an empty token means none held.
 */
#include "sqlite/connection_token.h"

namespace tamsora::sqlite {

void TConnectionTokenHolder::Acquire() {
  Release();
  Token_ = platform::TConnectionToken::Acquire();
}

void TConnectionTokenHolder::Release() noexcept { Token_ = platform::TConnectionToken(); }

}  // namespace tamsora::sqlite
