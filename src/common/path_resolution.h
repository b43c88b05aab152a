// Resolution of configured file names (the SQLite library, database files): plain names, names
// relative to the host application's directory (with leading ".." components), and names with a
// special-folder prefix ("%APPDATA%\x.db", "%A|B%...", "%HKEY_...\Key@Value%...") looked up in
// the environment and the registry source (common/registry.h).
//
// Both "\" and "/" separate components everywhere except in CombinePath's re-expression of a
// same-drive name, which knows "\" only. Positions are 1-based; -1 means none. The functions keep
// no state; they are thread-safe as far as the environment, the registry source and the
// application-directory source are.
#pragma once

#include <string>

#include "common/registry.h"

namespace tamsora::common {

// Where ResolvePath finds the application directory: a plain function (the module's start-up
// installs one that asks the host application). Nil: there is no host application.
using TAppPathSource = std::string (*)();
void SetAppPathSource(TAppPathSource source);
TAppPathSource GetAppPathSource();

// Name itself when such a file exists; else the expanded special-folder form when it resolves
// (whether or not that file exists); else Name unchanged when it is absolute ("/...") or when
// there is no host application; else CombinePath(application directory, Name).
// Propagates ERegistryException from a registry value of a non-string type.
std::string ResolvePath(const std::string& name);

// How a library named by configuration (a provider's LibName) is found. Unlike ResolvePath it
// never looks in the working directory, where anybody may have planted a file. After the
// special-folder expansion (when the name has that form and it resolves), a name without "/"
// is left to the system loader's own search (the library path, the loader cache, the system
// directories: "libsqlcipher.so.0"); an absolute name is the file as written; any other name
// with a "/" is combined with the application directory, and cannot be resolved when there is
// no host application or its directory is not absolute. Error says why in that case (and is ""
// otherwise). Propagates ERegistryException as ResolvePath does.
struct TLibraryName {
  bool SystemSearch = false;  // true: Name is a bare name for the system loader
  std::string Name;           // the bare name, or the absolute file; "" when Error is set
  std::string Error;
};
[[nodiscard]] TLibraryName ResolveLibraryName(const std::string& name);

// The absolute name of the file name in the host application's directory; "" when there is no
// host application or CombinePath does not give an absolute name.
[[nodiscard]] std::string ApplicationDirectoryFile(const std::string& name);

// True when path has the special-folder form and one of its names resolved; path is then the
// found value followed directly by the rest. Otherwise false and path unchanged.
bool ExpandSpecialFolder(std::string& path);

// "%" names "%" rest: true with names (may be empty) and rest; false when text does not start
// with "%" or has no second "%".
bool SplitPercentPrefix(const std::string& text, std::string& names, std::string& rest);

// ROOT "\" SUBKEY "@" VALUENAME with ROOT a predefined root name (ignoring case). False when
// the "@", the "\" or the root is missing; true with root None when SUBKEY is empty.
bool ParseRegistryPath(const std::string& text, TRegistryRoot& root, std::string& subKey,
                       std::string& valueName);

// base and rel joined with the first separator of base, each leading ".." component of rel
// climbing one directory of base; a rel on the same drive as base is first re-expressed
// relative to it. "" when either is blank.
std::string CombinePath(std::string base, std::string rel);

// Drops the last component (and the separators around it); a path without separators stays.
void ParentPath(std::string& path);
void StripLeadingSeparators(std::string& path);
void StripTrailingSeparators(std::string& path);
int FirstSeparatorPos(const std::string& path);
int LastSeparatorPos(const std::string& path);

}  // namespace tamsora::common
