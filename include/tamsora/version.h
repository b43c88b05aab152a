// The version of the contract and of the module libraries built from it, and what a host must
// share with the module to use it.
//
// Versions: MAJOR.MINOR.PATCH. The major version is the ABI version: it is the soname's number
// (libtamsora_datapersistence.so.1) and changes whenever an interface's slots, a record's layout
// or an exported type changes incompatibly; a host built against one major version works with
// every module of that major version whose minor version is the same or higher. The build reads
// the numbers from this file, so this is the one place that states them.
//
// The boundary. Host and module pass C++ library types to each other (std::string,
// std::u16string, std::unique_ptr, std::span, std::vector) and throw C++ exceptions across the
// library boundary. A host must therefore be built
//   - with GCC (12 or later) or Clang (14 or later), the compiler families known to work,
//   - against the same C++ standard library as the module: libstdc++ with its C++11 ABI
//     (_GLIBCXX_USE_CXX11_ABI=1, the default), not libc++,
//   - as C++20 or later.
// The checks below stop a build that breaks the last two rules; a CMake consumer also gets a
// warning from find_package(Tamsora) for an unknown compiler family.
#pragma once

#define TAMSORA_VERSION_MAJOR 1
#define TAMSORA_VERSION_MINOR 0
#define TAMSORA_VERSION_PATCH 0
// MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in the preprocessor.
#define TAMSORA_VERSION \
  (TAMSORA_VERSION_MAJOR * 10000 + TAMSORA_VERSION_MINOR * 100 + TAMSORA_VERSION_PATCH)
#define TAMSORA_VERSION_STRING "1.0.0"

#if __cplusplus < 202002L
#error "the Tamsora contract needs C++20 or later"
#endif

// <version> defines the standard library's identification macros without pulling in more.
#include <version>
#if defined(_LIBCPP_VERSION)
#error \
    "the Tamsora module is built with libstdc++; a host built against libc++ cannot share its types"
#elif defined(__GLIBCXX__) && !_GLIBCXX_USE_CXX11_ABI
#error "the Tamsora module uses libstdc++'s C++11 ABI; build the host with _GLIBCXX_USE_CXX11_ABI=1"
#endif
