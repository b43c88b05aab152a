#include "common/fast_routines.h"

#include <cstring>

namespace tamsora::common {

void Move(const void* source, void* dest, std::size_t count) {
  if (count != 0) std::memmove(dest, source, count);
}

std::size_t StrLen(const char* text) { return std::strlen(text); }

}  // namespace tamsora::common
