/*
 * Asks the loader which object holds the address and makes that object's name absolute, reading
 * /proc/self/exe for the program itself.
 */
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "platform/module_info.h"

namespace tamsora::platform {

namespace {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long target without an error and adds no terminator, so a completely filled
  // buffer counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string Absolute(const char* name) {
  // Given a null buffer, realpath allocates its result, which free must release; if it fails, the
  // loader's name is returned as it stands.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(name, nullptr), &free);
  return resolved != nullptr ? std::string(resolved.get()) : std::string(name);
}

}  // namespace

std::string ModuleFilePathOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The program's own link map has an empty name (dladdr then reports argv[0]).
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return ExecutablePath();
  return Absolute(map->l_name);
}

}  // namespace tamsora::platform
