// Dynamic libraries: a shared library file loaded by path, its exported symbols looked up by
// name, and its release. A TDynamicLibrary is used by one thread at a time; distinct instances
// are independent (the system counts loads of one file, so each instance holds its own load).
#pragma once

#include <string>

#include "platform/status.h"

namespace tamsora::platform {

class TDynamicLibrary {
 public:
  TDynamicLibrary() = default;
  // Releases a loaded library; a failing release is ignored.
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;
  TDynamicLibrary(TDynamicLibrary&& other) noexcept;
  TDynamicLibrary& operator=(TDynamicLibrary&& other) noexcept;

  // Loads the file at path with every symbol resolved now and none made global. A name without
  // a "/" is taken relative to the working directory, never searched on the library path.
  // Succeeds at once when a library is loaded already. A failure (which leaves this unloaded)
  // carries the system's text for why the file cannot be loaded.
  TStatus Load(const std::string& path);
  // Loads a system library by its file name (for example "libpq.so.5"), searched as the
  // system's loader searches (the library path, the loader cache); a name with a "/" is a path.
  // Otherwise as Load; the failure of a bare name that is not found adds where the loader
  // searched.
  TStatus LoadSystemLibrary(const std::string& name);

  // The address of the exported symbol name; nil when it is not exported or nothing is loaded.
  void* Symbol(const char* name) const;

  // Releases the library. Succeeds when nothing was loaded or the release succeeded; fails with
  // the system's text when it refused, in which case the library stays loaded.
  TStatus Unload();

  [[nodiscard]] bool IsLoaded() const { return Handle_ != nullptr; }

 private:
  void* Handle_ = nullptr;
};

}  // namespace tamsora::platform
