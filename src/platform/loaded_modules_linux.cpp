#include <dlfcn.h>
#include <link.h>

#include "platform/loaded_modules.h"

namespace tamsora::platform {

std::vector<std::string> LoadedModuleFileNames() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(
            info->dlpi_name != nullptr ? info->dlpi_name : "");
        return 0;
      },
      &names);
  return names;
}

void* ModuleHandleOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  // glibc's library handle is the object's link map.
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return nullptr;
  return map;
}

void* LoadedLibraryHandle(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  // The handle stays the library's identity while it is loaded; the extra load is given back.
  if (handle != nullptr) dlclose(handle);
  return handle;
}

}  // namespace tamsora::platform
