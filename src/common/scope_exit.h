// TScopeExit: runs a cleanup on every exit from a scope, also when the scope is left by an
// exception (the one-off release work that a nested try/catch would otherwise bracket). The
// cleanup must not throw. Belongs to the scope that declares it.
#pragma once

#include <utility>

namespace tamsora::common {

template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F cleanup) : Cleanup_(std::move(cleanup)) {}
  ~TScopeExit() { Cleanup_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F Cleanup_;
};

}  // namespace tamsora::common
