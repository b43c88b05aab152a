/*
 * Makes and removes temporary directories, and moves the process into one that holds copies of the
 * planted library. The working directory and the marker variable belong to the whole process, so
 * both stay changed for all threads until the destructor runs.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <random>

namespace tamsora::test {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 generator(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("tamsora-test-" + std::to_string(generator()));
    // Returns false when the name already exists, so a directory is never shared and the loop
    // draws another number; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      Path_ = std::move(candidate);
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(Path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return (Path_ / name).string(); }

PlantedWorkingDirectory::PlantedWorkingDirectory(const TempDir& directory,
                                                 const std::vector<std::string>& names)
    : Previous_(std::filesystem::current_path()), Marker_(directory.Path() / "planted-ran") {
  for (const std::string& name : names) {
    const std::filesystem::path planted = directory.Path() / name;
    // A name such as "lib/x.so" needs its folder before the copy.
    std::filesystem::create_directories(planted.parent_path());
    std::filesystem::copy_file(TAMSORA_PLANTED_LIBRARY, planted);
  }
  ::setenv("TAMSORA_PLANTED_MARKER", Marker_.c_str(), 1);
  std::filesystem::current_path(directory.Path());
}

PlantedWorkingDirectory::~PlantedWorkingDirectory() {
  std::filesystem::current_path(Previous_);
  ::unsetenv("TAMSORA_PLANTED_MARKER");
}

}  // namespace tamsora::test
