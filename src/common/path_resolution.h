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
