// FreeAndClear: releases an owned object held in a variable, clearing the variable first so
// that nothing reached from the dying object finds it through the variable. Not synchronised:
// the variable belongs to one thread.
#pragma once

#include <memory>
#include <utility>

namespace tamsora::common {

// Sets owner to nil, then destroys the object it held (nothing when it held none).
template <class T, class Deleter>
void FreeAndClear(std::unique_ptr<T, Deleter>& owner) noexcept {
  std::unique_ptr<T, Deleter> held = std::move(owner);
  held.reset();
}

// Sets variable to nil, then deletes the object it held (nothing when it held none).
template <class T>
void FreeAndClear(T*& variable) noexcept {
  T* held = std::exchange(variable, nullptr);
  delete held;
}

}  // namespace tamsora::common
