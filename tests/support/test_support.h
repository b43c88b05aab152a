// Helpers shared by every test: a temporary directory per test, exception matchers, and the
// read-out of an interface method's vtable slot. Not thread-safe beyond what each helper says.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsora::test {

// The vtable slot of a virtual member function, read from the pointer-to-member representation
// of the Itanium C++ ABI (pointer = 1 + byte offset into the vtable). -1 for a non-virtual member.
// Select overloads with static_cast<Result (I::*)(Args...)>(&I::Method).
template <class Class, class Member>
std::ptrdiff_t VtableSlot(Member Class::*member) {
  struct Representation {
    std::uintptr_t Pointer;
    std::ptrdiff_t Adjustment;
  };
  static_assert(sizeof(member) == sizeof(Representation));
  Representation raw{};
  std::memcpy(&raw, &member, sizeof raw);
  if ((raw.Pointer & 1U) == 0) return -1;
  return static_cast<std::ptrdiff_t>((raw.Pointer - 1) / sizeof(void*));
}

// A fresh directory under the system temp directory, removed with everything in it at
// destruction. Never the working directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return Path_; }
  // Path() / name as a string.
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path Path_;
};

// A working directory in which another user planted a library: the test library
// TAMSORA_PLANTED_LIBRARY, whose constructor leaves a marker file when it is loaded, copied into
// directory under each of names (which may name a folder below it: "lib/x.so"). The process
// works in directory while this object lives. One per process at a time.
class PlantedWorkingDirectory {
 public:
  PlantedWorkingDirectory(const TempDir& directory, const std::vector<std::string>& names);
  // Returns to the previous working directory.
  ~PlantedWorkingDirectory();
  PlantedWorkingDirectory(const PlantedWorkingDirectory&) = delete;
  PlantedWorkingDirectory& operator=(const PlantedWorkingDirectory&) = delete;

  // Whether a planted copy was loaded (its constructor ran).
  bool Ran() const { return std::filesystem::exists(Marker_); }

 private:
  std::filesystem::path Previous_;
  std::filesystem::path Marker_;
};

// Fixture that gives each test its own TempDir.
class TempDirTest : public ::testing::Test {
 protected:
  TempDir Temp;
};

// Runs body and checks that it throws exactly ExceptionType (or a descendant) with a message
// equal to expected (what()).
template <class ExceptionType>
::testing::AssertionResult ThrowsWithMessage(const std::function<void()>& body,
                                             std::string_view expected) {
  try {
    body();
  } catch (const ExceptionType& error) {
    if (std::string_view(error.what()) == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "message was \"" << error.what() << "\", expected \"" << expected << "\"";
  } catch (const std::exception& error) {
    return ::testing::AssertionFailure() << "threw another type: " << error.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "threw a non-standard exception";
  }
  return ::testing::AssertionFailure() << "threw nothing";
}

// As ThrowsWithMessage, but the message only has to start with prefix.
template <class ExceptionType>
::testing::AssertionResult ThrowsWithPrefix(const std::function<void()>& body,
                                            std::string_view prefix) {
  try {
    body();
  } catch (const ExceptionType& error) {
    if (std::string_view(error.what()).starts_with(prefix)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "message was \"" << error.what() << "\", expected prefix \"" << prefix << "\"";
  } catch (const std::exception& error) {
    return ::testing::AssertionFailure() << "threw another type: " << error.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "threw a non-standard exception";
  }
  return ::testing::AssertionFailure() << "threw nothing";
}

// Paths fixed at configure time.
inline constexpr const char* kSqlCipherLibrary = TAMSORA_SQLCIPHER_LIBRARY;
inline constexpr const char* kPlainSqliteLibrary = TAMSORA_PLAIN_SQLITE_LIBRARY;
inline constexpr const char* kBinaryDir = TAMSORA_BINARY_DIR;

}  // namespace tamsora::test
