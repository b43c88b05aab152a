/*
 * Writes output through a temporary file that takes the target's name only on commit, so a reader
 * of that name sees either the old content or the complete new one. Start sorts the path: standard
 * output and special files such as devices are written directly, while a regular or absent file
 * gets a new file in its own folder. Write may then be called repeatedly, and Commit finishes. A
 * failing system call goes through Fail, which records the reason and calls Abandon, and
 * destruction without Commit also abandons. Descriptor_, Folder_ and TemporaryName_ together
 * record what Abandon still has to close or delete.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/output_file.h"
#include "platform/system_error.h"

namespace tamsora::platform {

namespace {

// Where a new file goes: its folder and its name in that folder.
struct TTarget {
  std::string Folder;
  std::string Name;
};

// A bare name has no parent path, so "a.txt" gives "." and "a.txt", while "/tmp/a.txt" gives
// "/tmp" and "a.txt".
TTarget TargetOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  return {folder.empty() ? std::string(".") : folder.string(), path.filename().string()};
}

// "." + the target's name (cut so that the whole stays a valid name) + "." + 12 random letters
// and digits + ".partial"; "" when the system gives no random bytes.
std::string UniqueNameFor(const std::string& target) {
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[12];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
  std::string name(1, '.');
  // The longest result is 1 + 200 + 1 + 12 + 8 = 222 bytes, below the usual Linux limit of 255 for
  // one name.
  name.append(target, 0, 200).append(1, '.');
  for (const unsigned char byte : random) name += kAlphabet[byte % (sizeof kAlphabet - 1)];
  name.append(".partial");
  return name;
}

}  // namespace

TOutputFile::~TOutputFile() { Abandon(); }

TOutputFile::TOutputFile(TOutputFile&& other) noexcept
    : Descriptor_(std::exchange(other.Descriptor_, -1)),
      OwnsDescriptor_(std::exchange(other.OwnsDescriptor_, false)),
      Folder_(std::exchange(other.Folder_, -1)),
      TemporaryName_(std::move(other.TemporaryName_)),
      TargetName_(std::move(other.TargetName_)),
      FolderName_(std::move(other.FolderName_)),
      Error_(std::move(other.Error_)) {
  // A moved-from string has an unspecified value; the empty name tells other's Abandon that it has
  // no file to delete.
  other.TemporaryName_.clear();
}

TOutputFile& TOutputFile::operator=(TOutputFile&& other) noexcept {
  if (this != &other) {
    // Whatever this object still held uncommitted is closed and deleted before the new state moves
    // in.
    Abandon();
    Descriptor_ = std::exchange(other.Descriptor_, -1);
    OwnsDescriptor_ = std::exchange(other.OwnsDescriptor_, false);
    Folder_ = std::exchange(other.Folder_, -1);
    TemporaryName_ = std::move(other.TemporaryName_);
    other.TemporaryName_.clear();
    TargetName_ = std::move(other.TargetName_);
    FolderName_ = std::move(other.FolderName_);
    Error_ = std::move(other.Error_);
  }
  return *this;
}

TOutputFile TOutputFile::Open(const std::string& path, TAccess access) {
  TOutputFile file;
  // The result can be dropped because a failure stays in Error_, and Descriptor_ remains -1, which
  // makes Write and Commit return false.
  static_cast<void>(file.Start(path, access));
  return file;
}

bool TOutputFile::Start(const std::string& path, TAccess access) {
  if (path.empty()) {
    Error_ = SystemErrorText("open", "", ENOENT);
    return false;
  }
  if (path == "-") {
    // OwnsDescriptor_ stays false, so neither Commit nor Abandon closes the process's standard
    // output.
    Descriptor_ = STDOUT_FILENO;
    return true;
  }
  std::filesystem::path replaced = path;
  struct stat link {};
  // lstat looks at the link itself, so its owner can be checked before anything follows it. Links
  // of this user and of root are accepted.
  if (::lstat(path.c_str(), &link) == 0) {
    struct stat target = link;
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0) {
      // Planted: this user never asked to write where another user's link leads.
      Error_ = "a symbolic link owned by another user (not writing through it)";
      return false;
    }
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0) {
      if (errno != ENOENT) return Fail("follow the symbolic link");
      Error_ = "a symbolic link whose target does not exist (not writing through it)";
      return false;
    }
    if (S_ISDIR(target.st_mode)) {
      Error_ = SystemErrorText("open", "", EISDIR);
      return false;
    }
    // A device or pipe must keep its identity, so it is opened as it is; renaming a new file over
    // it would replace it.
    if (!S_ISREG(target.st_mode)) return OpenInPlace(path);
    if (S_ISLNK(link.st_mode)) {
      // The link stays; the regular file it leads to is replaced in its own folder.
      const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                                 &std::free);
      if (!resolved) return Fail("follow the symbolic link");
      replaced = resolved.get();
    }
  } else if (errno != ENOENT) {
    return Fail("look up the output");
  }
  return CreateBeside(replaced, access);
}

bool TOutputFile::OpenInPlace(const std::string& path) {
  Descriptor_ =
      RetryOnSignal([&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
  if (Descriptor_ < 0) return Fail("open");
  OwnsDescriptor_ = true;
  // The path may have come to name something else since Start looked at it, so the type is checked
  // again on the opened descriptor.
  struct stat opened {};
  if (::fstat(Descriptor_, &opened) != 0) return Fail("stat");
  if (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
    Abandon();
    Error_ = "the output changed while it was opened";
    return false;
  }
  return true;
}

bool TOutputFile::CreateBeside(const std::filesystem::path& replaced, TAccess access) {
  const TTarget where = TargetOf(replaced);
  const std::string openFolder = "open the folder " + where.Folder;
  const std::string create = "create a new file in " + where.Folder;
  // Creation, renaming and deletion all go through this one descriptor, so they act in the same
  // folder even if its path is renamed meanwhile.
  Folder_ =
      RetryOnSignal([&] { return ::open(where.Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (Folder_ < 0) return Fail(openFolder);
  // The umask still applies: 0666 under a umask of 022 usually gives 0644.
  const mode_t mode = access == TAccess::OwnerOnly ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = UniqueNameFor(where.Name);
    if (name.empty()) return Fail("make a unique name");
    // O_EXCL makes the call fail on an existing name, so another file is never opened or
    // truncated. Only that failure leads to another attempt.
    Descriptor_ = RetryOnSignal([&] {
      return ::openat(Folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode);
    });
    if (Descriptor_ >= 0) {
      OwnsDescriptor_ = true;
      // Recorded only once the file exists, so that Abandon deletes nothing this object did not
      // create.
      TemporaryName_ = std::move(name);
      TargetName_ = where.Name;
      FolderName_ = where.Folder;
      return true;
    }
    if (errno != EEXIST) return Fail(create);
  }
  Abandon();
  Error_ = create + ": no unused name found";
  return false;
}

// Empty for standard output and special files, and again once the new file was committed or
// abandoned.
std::string TOutputFile::NewFilePath() const {
  if (TemporaryName_.empty()) return {};
  return (std::filesystem::path(FolderName_) / TemporaryName_).string();
}

bool TOutputFile::Write(const void* data, std::size_t size) {
  if (Descriptor_ < 0) {
    // The first failure keeps its text, so a caller may check only the last call and still learn
    // the original reason.
    if (Error_.empty()) Error_ = "write: the output is not open";
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  // The system may take fewer bytes than offered: if 4 of 10 are written, the next round offers
  // the remaining 6.
  while (size > 0) {
    const ssize_t written = RetryOnSignal([&] { return ::write(Descriptor_, bytes, size); });
    if (written < 0) return Fail("write");
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool TOutputFile::Commit() {
  if (Descriptor_ < 0) {
    if (Error_.empty()) Error_ = "write: the output is not open";
    return false;
  }
  if (!TemporaryName_.empty()) {
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(Descriptor_) != 0) return Fail("flush");
    // The member is reset before close, so that Abandon, called by Fail, cannot close the same
    // number a second time.
    const int descriptor = std::exchange(Descriptor_, -1);
    if (::close(descriptor) != 0) return Fail("close");
    if (::renameat(Folder_, TemporaryName_.c_str(), Folder_, TargetName_.c_str()) != 0) {
      return Fail("replace");
    }
    TemporaryName_.clear();
  } else if (OwnsDescriptor_) {
    const int descriptor = std::exchange(Descriptor_, -1);
    if (::close(descriptor) != 0) return Fail("close");
  }
  Abandon();
  return true;
}

bool TOutputFile::Fail(std::string_view operation) {
  // errno is read before Abandon, whose own system calls could change it.
  Error_ = LastSystemError(operation, "");
  Abandon();
  return false;
}

// Can be called repeatedly, since each resource is marked as gone once released. The temporary
// file is deleted before Folder_ is closed because the deletion needs that descriptor.
void TOutputFile::Abandon() noexcept {
  if (Descriptor_ >= 0 && OwnsDescriptor_) ::close(Descriptor_);
  Descriptor_ = -1;
  OwnsDescriptor_ = false;
  if (!TemporaryName_.empty()) ::unlinkat(Folder_, TemporaryName_.c_str(), 0);
  TemporaryName_.clear();
  if (Folder_ >= 0) ::close(Folder_);
  Folder_ = -1;
}

}  // namespace tamsora::platform
