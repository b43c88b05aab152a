/*
 * Gives a test a randomly named directory and deletes it afterwards.
 */
#include "support/test_support.h"

#include <random>

namespace tamsora::test {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 generator(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("tamsora-test-" + std::to_string(generator()));
    // False means the name is already taken, so another number is drawn.
    if (std::filesystem::create_directory(candidate)) {
      Path_ = std::move(candidate);
      return;
    }
  }
}

TempDir::~TempDir() {
  // Keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(Path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return (Path_ / name).string(); }

}  // namespace tamsora::test
