// Reading back an append-only file through the descriptor that was checked: the content as
// written, nothing over the bound, nothing from a file opened for writing only.
#include "platform/append_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace tamsora::platform {
namespace {

using test::TempDirTest;

class AppendFileTest : public TempDirTest {};

TEST_F(AppendFileTest, ReadsBackWhatWasAppendedWithinItsBound) {
  const std::string path = Temp.File("entries");
  TAppendFile file;
  ASSERT_TRUE(file.Open(path, true));
  const std::string lines = "one\ntwo\n";
  ASSERT_TRUE(file.Write(lines.data(), lines.size()));
  EXPECT_EQ(file.ReadUpTo(lines.size()), lines);
  EXPECT_EQ(file.ReadUpTo(lines.size() - 1), std::nullopt);
  file.Close();

  TAppendFile writeOnly;
  ASSERT_TRUE(writeOnly.Open(path));
  EXPECT_EQ(writeOnly.ReadUpTo(1024), std::nullopt);
}

}  // namespace
}  // namespace tamsora::platform
