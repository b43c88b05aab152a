// A file that a program writes as a whole, such as an export: readers of a regular file see the
// old content or the complete new one, never a part, and nothing that another user planted can
// redirect or take over the writing. Outputs that are no regular file (standard output, a pipe,
// a device) are written in place. A TOutputFile is used by one thread at a time.
//
// Where the bytes for a path go:
// - "-": standard output, in place.
// - a name that does not exist, or a regular file (named directly or through symbolic links):
//   a new file created exclusively (O_EXCL, the new name never followed as a link) under a
//   unique name in the folder of the file it replaces; Commit renames it over that file. A
//   symbolic link that the path names stays as it is: its target is what is replaced.
// - anything else that can be written (a device, a pipe, a socket, also through a link): opened
//   and written in place, never replaced or created.
// A directory, a symbolic link whose target does not exist, and a symbolic link owned by
// another user than the caller (and not by root) are refused: only the user's own links (or the
// system's) say where the user's output goes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamsora::platform {

class TOutputFile {
 public:
  // Who may read a new file: everybody the umask allows (0666 less the umask), or its owner
  // only (0600). Outputs written in place keep their own permissions.
  enum class TAccess { Shared, OwnerOnly };

  TOutputFile() = default;
  // An uncommitted new file is removed; the descriptors are closed.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  TOutputFile(TOutputFile&& other) noexcept;
  TOutputFile& operator=(TOutputFile&& other) noexcept;

  // Opens the output for path as described above. Returns an object that is not open (Error()
  // says why) when it cannot.
  [[nodiscard]] static TOutputFile Open(const std::string& path, TAccess access);

  // Writes all size bytes; false (Error() says why) when the system refuses some of them.
  [[nodiscard]] bool Write(const void* data, std::size_t size);
  // Flushes what was written to the storage and puts it in place (a new file replaces its
  // target); false (Error() says why) when that fails, and a new file is then removed. The
  // object is closed afterwards either way.
  [[nodiscard]] bool Commit();

  [[nodiscard]] bool IsOpen() const { return Descriptor_ >= 0; }
  // The path of the new file under its unique name, for a writer that opens the file by name
  // (a database engine) and closes it again before Commit, which would otherwise release that
  // writer's locks on the file. "" for an output written in place.
  [[nodiscard]] std::string NewFilePath() const;
  // The operation that failed and the system's reason; "" while nothing failed.
  [[nodiscard]] const std::string& Error() const { return Error_; }

 private:
  // The steps of Open; each returns false with Error_ set when it fails.
  bool Start(const std::string& path, TAccess access);
  bool OpenInPlace(const std::string& path);
  bool CreateBeside(const std::filesystem::path& replaced, TAccess access);
  // Sets Error_ from errno for operation, abandons, returns false.
  bool Fail(std::string_view operation);
  // Removes an uncommitted new file and closes what is open. Never fails.
  void Abandon() noexcept;

  int Descriptor_ = -1;
  bool OwnsDescriptor_ = false;  // false for standard output
  // For a new file: its folder (an O_PATH descriptor), its unique name and the name it replaces.
  int Folder_ = -1;
  std::string TemporaryName_;
  std::string TargetName_;
  std::string FolderName_;
  std::string Error_;
};

}  // namespace tamsora::platform
