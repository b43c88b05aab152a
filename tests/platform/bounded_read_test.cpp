// Reading a whole input with a bound: the exact limit, one byte more, streams and failures.

#include "platform/bounded_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace tamsora::platform {
namespace {

using TOutcome = TBoundedRead::TOutcome;

class BoundedRead : public test::TempDirTest {};

// The limit is inclusive: 100 bytes pass with a limit of 100, while 99 gives TooLarge with the
// file's real size and no partial content.
TEST_F(BoundedRead, AFileOfTheLimitIsReadAndALargerOneIsRefusedBySize) {
  const std::string file = Temp.File("hundred");
  std::ofstream(file, std::ios::binary) << std::string(100, 'a');
  const TBoundedRead whole = ReadFileUpTo(file, 100);
  EXPECT_EQ(whole.Outcome, TOutcome::Read);
  EXPECT_EQ(whole.Bytes, std::string(100, 'a'));
  const TBoundedRead over = ReadFileUpTo(file, 99);
  EXPECT_EQ(over.Outcome, TOutcome::TooLarge);
  EXPECT_EQ(over.Size, 100U);
  EXPECT_TRUE(over.Bytes.empty());
}

TEST_F(BoundedRead, AStreamIsReadOnlyToOneBytePastTheLimit) {
  // /dev/zero never ends, so this call returns only because reading stops by itself, here just
  // past 3 MiB (3 << 20 = 3145728 bytes).
  const TBoundedRead endless = ReadFileUpTo("/dev/zero", 3U << 20);
  EXPECT_EQ(endless.Outcome, TOutcome::TooLarge);
  EXPECT_EQ(endless.Size, 0U) << "a stream has no size";
  // An input that ends at once is a successful read of nothing, not a failure.
  const TBoundedRead empty = ReadFileUpTo("/dev/null", 10);
  EXPECT_EQ(empty.Outcome, TOutcome::Read);
  EXPECT_EQ(empty.Bytes, "");
}

TEST_F(BoundedRead, WhatCannotBeReadSaysWhy) {
  const std::string missing = Temp.File("missing");
  const TBoundedRead none = ReadFileUpTo(missing, 10);
  EXPECT_EQ(none.Outcome, TOutcome::Failed);
  EXPECT_EQ(none.Error, "open " + missing + ": No such file or directory (errno 2)");
  // Linux lets a directory be opened for reading and fails the read itself with EISDIR, so this
  // message starts with "read" where the missing file's starts with "open".
  const TBoundedRead folder = ReadFileUpTo(Temp.Path().string(), 10);
  EXPECT_EQ(folder.Outcome, TOutcome::Failed);
  EXPECT_EQ(folder.Error, "read " + Temp.Path().string() + ": Is a directory (errno 21)");
}

}  // namespace
}  // namespace tamsora::platform
