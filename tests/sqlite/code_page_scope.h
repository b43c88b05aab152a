// A guard for tests that change the module's code page: it sets one for its lifetime and
// restores the previous one however the test ends. Serves one thread.
#pragma once

#include <cstdint>

#include "runtime/code_page.h"

namespace tamsora::sqlite::test {

class TCodePageScope {
 public:
  explicit TCodePageScope(std::uint32_t codePage) : Previous_(runtime::AnsiCodePage()) {
    runtime::SetAnsiCodePage(codePage);
  }
  ~TCodePageScope() { runtime::SetAnsiCodePage(Previous_); }
  TCodePageScope(const TCodePageScope&) = delete;
  TCodePageScope& operator=(const TCodePageScope&) = delete;

 private:
  std::uint32_t Previous_;
};

}  // namespace tamsora::sqlite::test
