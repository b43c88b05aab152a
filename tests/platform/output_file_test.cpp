// A file written whole or not at all: what an uncommitted, a committed and a refused output
// leave behind. (Links, pipes and planted files: tests/apps/tamsora_boundaries_test.cpp.)

#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tamsora::platform {
namespace {

// Each test puts a target into the fixture's temporary folder, drives a TOutputFile through Open,
// Write and Commit, and then looks at what is on disk. Content shows which bytes a path leads to,
// and Entries shows whether anything was left beside the target. The target keeps its old content
// until Commit, and a refused Open is told by IsOpen and explained by Error.
class OutputFile : public test::TempDirTest {
 protected:
  // Opening follows links, so the path of a link gives the content of the file it leads to. A file
  // that cannot be opened gives an empty string, just as an empty file does.
  std::string Content(const std::string& file) const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // directory_iterator promises no order, so the tests compare the whole vector only where one
  // name is expected, and the size where there are two.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Temp.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(OutputFile, AnUncommittedFileLeavesTheTargetAsItWasAndNothingBeside) {
  const std::string target = Temp.File("target");
  std::ofstream(target) << "old";
  {
    // The braces end the life of output without a Commit, so the checks after them see what its
    // destruction leaves.
    TOutputFile output = TOutputFile::Open(target, TOutputFile::TAccess::Shared);
    ASSERT_TRUE(output.IsOpen()) << output.Error();
    ASSERT_TRUE(output.Write("new", 3)) << output.Error();
    EXPECT_EQ(Entries().size(), 2U) << "the new file is beside the target";
  }
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"target"});
}

TEST_F(OutputFile, CommitReplacesTheTargetWithAFileOfTheAccessAsked) {
  const std::string target = Temp.File("target");
  std::ofstream(target) << "old";
  // The old file gets 0644 so that the 0600 checked below can only come from OwnerOnly, not from
  // the file being replaced.
  std::filesystem::permissions(target, std::filesystem::perms(0644));
  TOutputFile output = TOutputFile::Open(target, TOutputFile::TAccess::OwnerOnly);
  ASSERT_TRUE(output.IsOpen()) << output.Error();
  ASSERT_TRUE(output.Write("new content", 11)) << output.Error();
  ASSERT_TRUE(output.Commit()) << output.Error();
  EXPECT_FALSE(output.IsOpen());
  EXPECT_EQ(Content(target), "new content");
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Entries(), std::vector<std::string>{"target"});
}

TEST_F(OutputFile, AFolderAMissingFolderOrNoNameIsRefusedWithTheSystemsReason) {
  const TOutputFile folder = TOutputFile::Open(Temp.Path().string(), TOutputFile::TAccess::Shared);
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_EQ(folder.Error(), "open: Is a directory (errno 21)");
  const TOutputFile nowhere =
      TOutputFile::Open(Temp.File("missing/file"), TOutputFile::TAccess::Shared);
  EXPECT_FALSE(nowhere.IsOpen());
  // The reason names the parent folder and not the file, because the folder is what could not be
  // opened.
  EXPECT_EQ(nowhere.Error(),
            "open the folder " + Temp.File("missing") + ": No such file or directory (errno 2)");
  const TOutputFile unnamed = TOutputFile::Open("", TOutputFile::TAccess::Shared);
  EXPECT_FALSE(unnamed.IsOpen());
  EXPECT_EQ(unnamed.Error(), "open: No such file or directory (errno 2)");
}

TEST_F(OutputFile, ALinkThatAnotherUserOwnsIsNotWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string victim = Temp.File("victim.txt");
  std::ofstream(victim) << "mine";
  const std::string planted = Temp.File("planted.csv");
  std::filesystem::create_symlink(victim, planted);
  // lchown changes the link itself; chown would follow it and give away victim.txt instead.
  ASSERT_EQ(::lchown(planted.c_str(), 54321, 54321), 0);
  TOutputFile file = TOutputFile::Open(planted, TOutputFile::TAccess::Shared);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Error(), "a symbolic link owned by another user (not writing through it)");
  EXPECT_EQ(Content(victim), "mine");
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  // The user's own link still leads where it points.
  ASSERT_EQ(::lchown(planted.c_str(), ::geteuid(), ::getegid()), 0);
  TOutputFile own = TOutputFile::Open(planted, TOutputFile::TAccess::Shared);
  ASSERT_TRUE(own.IsOpen()) << own.Error();
  ASSERT_TRUE(own.Write("new", 3));
  ASSERT_TRUE(own.Commit());
  EXPECT_EQ(Content(victim), "new");
}

}  // namespace
}  // namespace tamsora::platform
