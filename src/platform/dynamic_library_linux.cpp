/*
 * Keeps one dlopen handle that is null while nothing is loaded. Load only turns a bare name into a
 * path and leaves the rest to LoadSystemLibrary. A failed load or release stores the loader's text
 * in LastError_, and a successful load clears it.
 */
#include <dlfcn.h>

#include <utility>

#include "platform/dynamic_library.h"

namespace tamsora::platform {

namespace {

// dlerror forgets its text once it has returned it, so call this once, directly after the failing
// call.
std::string TakeDlError() {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown dynamic loader error");
}

}  // namespace

TDynamicLibrary::~TDynamicLibrary() { Unload(); }

TDynamicLibrary::TDynamicLibrary(TDynamicLibrary&& other) noexcept
    : Handle_(std::exchange(other.Handle_, nullptr)), LastError_(std::move(other.LastError_)) {}

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    Handle_ = std::exchange(other.Handle_, nullptr);
    LastError_ = std::move(other.LastError_);
  }
  return *this;
}

bool TDynamicLibrary::Load(const std::string& path) {
  if (Handle_ != nullptr) return true;
  // dlopen searches the library path for a bare name; the caller means a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  return LoadSystemLibrary(file);
}

bool TDynamicLibrary::LoadSystemLibrary(const std::string& name) {
  if (Handle_ != nullptr) return true;
  Handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle_ == nullptr) {
    LastError_ = TakeDlError();
    return false;
  }
  LastError_.clear();
  return true;
}

void* TDynamicLibrary::Symbol(const char* name) const {
  if (Handle_ == nullptr) return nullptr;
  return dlsym(Handle_, name);
}

bool TDynamicLibrary::Unload() {
  if (Handle_ == nullptr) return true;
  if (dlclose(Handle_) != 0) {
    LastError_ = TakeDlError();
    return false;
  }
  // Cleared only after dlclose succeeded, so that after a refusal IsLoaded stays true and Unload
  // can be tried again.
  Handle_ = nullptr;
  return true;
}

}  // namespace tamsora::platform
