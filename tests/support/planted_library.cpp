// A shared library that stands for one another user planted: loading it runs its constructor,
// which writes "loaded" to the file named by the environment variable TAMSORA_PLANTED_MARKER
// (when it is set). It exports no entry point of the libraries it is planted as.
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void MarkLoaded() {
  const char* marker = std::getenv("TAMSORA_PLANTED_MARKER");
  if (marker == nullptr) return;
  if (std::FILE* file = std::fopen(marker, "w")) {
    std::fputs("loaded", file);
    std::fclose(file);
  }
}

}  // namespace
