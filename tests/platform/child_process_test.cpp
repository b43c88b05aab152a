// A child process driven through its standard input and output.

#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace tamsora::platform {
namespace {

TEST(ChildProcess, EchoesLinesAndReportsItsExitStatus) {
  TChildProcess child = TChildProcess::Start("/bin/cat", {});
  ASSERT_TRUE(child.IsRunning()) << child.Error();
  ASSERT_TRUE(child.WriteLine("first"));
  ASSERT_TRUE(child.WriteLine("second"));
  EXPECT_EQ(child.ReadLine(10000), "first");
  EXPECT_EQ(child.ReadLine(10000), "second");
  child.CloseInput();
  EXPECT_EQ(child.ReadLine(10000), std::nullopt);  // cat ends at end of input
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(child.IsRunning());
}

TEST(ChildProcess, WritingToAChildThatIsGoneFailsInsteadOfEndingTheCaller) {
  TChildProcess child = TChildProcess::Start("/bin/true", {});
  ASSERT_TRUE(child.IsRunning()) << child.Error();
  EXPECT_EQ(child.Wait(), 0);
  // The pipe has no reader any more: the write must report it, not raise SIGPIPE.
  EXPECT_FALSE(child.WriteLine("anyone there?"));
}

TEST(ChildProcess, AKilledChildEndsWithItsSignalAndAMissingProgramDoesNotStart) {
  TChildProcess child = TChildProcess::Start("/bin/cat", {});
  ASSERT_TRUE(child.IsRunning()) << child.Error();
  child.Kill();
  EXPECT_EQ(child.Wait(), 128 + 9);

  TChildProcess missing = TChildProcess::Start("/nonexistent/program", {"x"});
  EXPECT_FALSE(missing.IsRunning());
  EXPECT_NE(missing.Error().find("/nonexistent/program"), std::string::npos) << missing.Error();
  EXPECT_FALSE(missing.WriteLine("x"));
  EXPECT_EQ(missing.Wait(), -1);
}

}  // namespace
}  // namespace tamsora::platform
