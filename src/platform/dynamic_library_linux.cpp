#include <dlfcn.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/dynamic_library.h"

namespace tamsora::platform {

namespace {

// dlerror forgets its text once it has returned it, so call this once, directly after the failing
// call.
std::string TakeDlError() {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown dynamic loader error");
}

// Where the system loader searches for a bare name that this code asks it to load: the
// directories (from the library path and the run paths of the object that holds this code, and
// the system's own) joined by ":", followed by its cache; the cache alone when the loader cannot
// list the directories.
std::string SearchedPlaces() {
  Dl_info self{};
  void* handle = nullptr;
  if (dladdr(reinterpret_cast<const void*>(&SearchedPlaces), &self) != 0 &&
      self.dli_fname != nullptr) {
    handle = dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  }
  if (handle == nullptr) handle = dlopen(nullptr, RTLD_LAZY);
  if (handle == nullptr) return {};
  std::string places;
  Dl_serinfo size{};
  if (dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(handle, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned int index = 0; index < info->dls_cnt; ++index) {
        if (!places.empty()) places += ':';
        places += info->dls_serpath[index].dls_name;
      }
    }
  }
  dlclose(handle);
  (void)TakeDlError();
  return places.empty() ? "its cache /etc/ld.so.cache" : places + " and its cache /etc/ld.so.cache";
}

}  // namespace

TDynamicLibrary::~TDynamicLibrary() { (void)Unload(); }

TDynamicLibrary::TDynamicLibrary(TDynamicLibrary&& other) noexcept
    : Handle_(std::exchange(other.Handle_, nullptr)) {}

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& other) noexcept {
  if (this != &other) {
    (void)Unload();
    Handle_ = std::exchange(other.Handle_, nullptr);
  }
  return *this;
}

TStatus TDynamicLibrary::Load(const std::string& path) {
  if (Handle_ != nullptr) return {};
  // dlopen searches the library path for a bare name; the caller means a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  return LoadSystemLibrary(file);
}

TStatus TDynamicLibrary::LoadSystemLibrary(const std::string& name) {
  if (Handle_ != nullptr) return {};
  Handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle_ == nullptr) {
    std::string error = TakeDlError();
    if (name.find('/') == std::string::npos) {
      error += " (the system loader searched " + SearchedPlaces() + ")";
    }
    return TStatus::Failure(std::move(error));
  }
  return {};
}

void* TDynamicLibrary::Symbol(const char* name) const {
  if (Handle_ == nullptr) return nullptr;
  return dlsym(Handle_, name);
}

TStatus TDynamicLibrary::Unload() {
  if (Handle_ == nullptr) return {};
  if (dlclose(Handle_) != 0) return TStatus::Failure(TakeDlError());
  Handle_ = nullptr;
  return {};
}

}  // namespace tamsora::platform
