#include "common/path_resolution.h"

#include <atomic>
#include <cstddef>
#include <vector>

#include "common/fast_routines.h"
#include "common/string_utils.h"
#include "platform/environment.h"

namespace tamsora::common {

namespace {

constinit std::atomic<TAppPathSource> AppPathSource{nullptr};

constexpr const char* kShellFolderKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:" for a drive letter form, "\\server\share" for a share form, else "".
std::string DriveOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    std::size_t end = path.find('\\', 2);
    if (end != std::string::npos) end = path.find('\\', end + 1);
    return end == std::string::npos ? path : path.substr(0, end);
  }
  return {};
}

// Position after the last "\" or ":" (0 when there is none): the directory is before it, the
// file name from it on.
std::size_t FileNameStart(const std::string& path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string::npos ? 0 : last + 1;
}

// The components of path's directory with the drive removed, split at "\". A directory that
// ends in ":" after its last "\" (C:\data\x.db:s) keeps the text before that ":" as its last
// component ("x.db:"), so the file name after the ":" is not joined to the folder above it.
std::vector<std::string> DirectoryComponents(const std::string& path) {
  const std::string drive = DriveOf(path);
  std::string directory = path.substr(0, FileNameStart(path));
  directory.erase(0, std::min(drive.size(), directory.size()));
  std::vector<std::string> components;
  std::size_t start = 0;
  for (std::size_t end = directory.find('\\'); end != std::string::npos;
       end = directory.find('\\', start)) {
    components.push_back(directory.substr(start, end - start));
    start = end + 1;
  }
  if (start < directory.size()) components.push_back(directory.substr(start));
  return components;
}

// rel re-expressed relative to base when both lie on the same drive; rel itself otherwise (in
// particular when rel names no drive, whatever base names).
std::string RelativeToSameDrive(const std::string& base, const std::string& rel) {
  const std::string relDrive = DriveOf(rel);
  if (relDrive.empty() || !TextEqualsNoCase(DriveOf(base), relDrive)) return rel;
  const std::vector<std::string> baseParts = DirectoryComponents(base);
  const std::vector<std::string> relParts = DirectoryComponents(rel);
  std::size_t shared = 0;
  while (shared < baseParts.size() && shared < relParts.size() &&
         TextEqualsNoCase(baseParts[shared], relParts[shared])) {
    ++shared;
  }
  std::string result;
  for (std::size_t i = shared; i < baseParts.size(); ++i) result += "..\\";
  for (std::size_t i = shared; i < relParts.size(); ++i) result += relParts[i] + "\\";
  return result + rel.substr(FileNameStart(rel));
}

// One special-folder name looked up in the environment, the shell folders and, in the registry
// form, the named key. "" when it does not resolve.
std::string LookUpFolder(const std::string& name) {
  std::string value = platform::GetEnvironmentVariable(name);
  if (!value.empty()) return value;
  TRegistryKey key;
  for (const TRegistryRoot root : {TRegistryRoot::CurrentUser, TRegistryRoot::LocalMachine}) {
    if (key.Open(root, kShellFolderKey, KEY_ALL_ACCESS)) {
      value = key.ReadString(name);
      if (!value.empty()) return value;
    }
    key.Close();
  }
  TRegistryRoot root = TRegistryRoot::None;
  std::string subKey;
  std::string valueName;
  if (!ParseRegistryPath(name, root, subKey, valueName)) return {};
  if (key.Open(root, subKey, KEY_ALL_ACCESS) ||
      key.Open(root, subKey, KEY_ALL_ACCESS | KEY_WOW64_64KEY)) {
    return key.ReadString(valueName);
  }
  return {};
}

}  // namespace

void SetAppPathSource(TAppPathSource source) { AppPathSource.store(source); }
TAppPathSource GetAppPathSource() { return AppPathSource.load(); }

std::string ResolvePath(const std::string& name) {
  if (platform::FileExists(name)) return name;
  std::string expanded = name;
  if (ExpandSpecialFolder(expanded)) return expanded;
  const TAppPathSource appPath = GetAppPathSource();
  // An absolute name of this platform has no drive to re-express it by; it stays as written.
  if (appPath == nullptr || (!name.empty() && name[0] == '/')) return name;
  return CombinePath(appPath(), name);
}

TLibraryName ResolveLibraryName(const std::string& name) {
  TLibraryName library;
  std::string expanded = name;
  ExpandSpecialFolder(expanded);
  if (expanded.empty()) {
    library.Error = "LibName is not set";
  } else if (expanded.find('/') == std::string::npos) {
    library.SystemSearch = true;
    library.Name = expanded;
  } else if (expanded[0] == '/') {
    library.Name = expanded;
  } else {
    library.Name = ApplicationDirectoryFile(expanded);
    if (library.Name.empty()) {
      library.Error = "the relative library name " + expanded +
                      " is taken from the application directory, and there is none (no host "
                      "application, or its directory is not absolute); the working directory "
                      "is never searched";
    }
  }
  return library;
}

std::string ApplicationDirectoryFile(const std::string& name) {
  const TAppPathSource appPath = GetAppPathSource();
  if (appPath == nullptr) return {};
  std::string file = CombinePath(appPath(), name);
  if (file.empty() || file[0] != '/') return {};
  return file;
}

bool ExpandSpecialFolder(std::string& path) {
  std::string names;
  std::string rest;
  if (!SplitPercentPrefix(path, names, rest)) return false;
  for (const std::string& name : SplitBySet(names, TCharSet("|"))) {
    const std::string value = LookUpFolder(name);
    if (!value.empty()) {
      path = value + rest;
      return true;
    }
  }
  return false;
}

bool SplitPercentPrefix(const std::string& text, std::string& names, std::string& rest) {
  if (text.empty() || text[0] != '%') return false;
  const std::size_t close = text.find('%', 1);
  if (close == std::string::npos) return false;
  names = text.substr(1, close - 1);
  rest = text.substr(close + 1);
  return true;
}

bool ParseRegistryPath(const std::string& text, TRegistryRoot& root, std::string& subKey,
                       std::string& valueName) {
  static constexpr struct {
    const char* Name;
    TRegistryRoot Root;
  } kRoots[] = {
      {"HKEY_CLASSES_ROOT", TRegistryRoot::ClassesRoot},
      {"HKEY_CURRENT_USER", TRegistryRoot::CurrentUser},
      {"HKEY_LOCAL_MACHINE", TRegistryRoot::LocalMachine},
      {"HKEY_USERS", TRegistryRoot::Users},
      {"HKEY_PERFORMANCE_DATA", TRegistryRoot::PerformanceData},
      {"HKEY_CURRENT_CONFIG", TRegistryRoot::CurrentConfig},
      {"HKEY_DYN_DATA", TRegistryRoot::DynData},
  };
  root = TRegistryRoot::None;
  subKey.clear();
  valueName.clear();
  const std::size_t at = text.find('@');
  if (at == std::string::npos) return false;
  valueName = text.substr(at + 1);
  const std::string keyPart = text.substr(0, at);
  const std::size_t slash = keyPart.find('\\');
  if (slash == std::string::npos) return false;
  const std::string rootName = keyPart.substr(0, slash);
  for (const auto& candidate : kRoots) {
    // A zero-terminated text's length comes from the module's StrLen, like every other.
    const std::string_view name(candidate.Name, StrLen(candidate.Name));
    if (TextEqualsNoCase(rootName, name)) root = candidate.Root;
  }
  if (root == TRegistryRoot::None) return false;
  subKey = keyPart.substr(slash + 1);
  if (subKey.empty()) root = TRegistryRoot::None;
  return true;
}

std::string CombinePath(std::string base, std::string rel) {
  base = TrimBlanks(base);
  rel = TrimBlanks(rel);
  if (base.empty() || rel.empty()) return {};
  rel = RelativeToSameDrive(base, rel);
  StripTrailingSeparators(base);
  StripLeadingSeparators(rel);
  const int sepPos = FirstSeparatorPos(base);
  const std::string sep =
      sepPos == -1 ? std::string() : std::string(1, base[static_cast<std::size_t>(sepPos - 1)]);
  for (;;) {
    const int at = FirstSeparatorPos(rel);
    if (at == -1 || rel.substr(0, static_cast<std::size_t>(at - 1)) != "..") break;
    rel.erase(0, static_cast<std::size_t>(at));
    StripLeadingSeparators(rel);
    ParentPath(base);
  }
  return base + sep + rel;
}

void ParentPath(std::string& path) {
  StripTrailingSeparators(path);
  const int last = LastSeparatorPos(path);
  if (last != -1) path.erase(static_cast<std::size_t>(last - 1));
  StripTrailingSeparators(path);
}

void StripLeadingSeparators(std::string& path) {
  std::size_t count = 0;
  while (count < path.size() && IsSeparator(path[count])) ++count;
  path.erase(0, count);
}

void StripTrailingSeparators(std::string& path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
}

int FirstSeparatorPos(const std::string& path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) return static_cast<int>(i + 1);
  }
  return -1;
}

int LastSeparatorPos(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tamsora::common
