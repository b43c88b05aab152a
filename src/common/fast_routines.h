// The byte-copy and text-length routines that the foundation layer routes every internal copy
// and length through, so that the module start-up can redirect them to the host's shared
// versions. Thread-safe (stateless).
#pragma once

#include <cstddef>

namespace tamsora::common {

// Copies count bytes from source to dest; the two ranges may overlap. count 0 touches nothing.
void Move(const void* source, void* dest, std::size_t count);

// The number of bytes before the terminating zero of text. Precondition: text is not nil.
std::size_t StrLen(const char* text);

}  // namespace tamsora::common
