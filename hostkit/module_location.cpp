#include "tamsora/hostkit/module_location.h"

#include <filesystem>
#include <system_error>

#include "platform/module_info.h"
#include "tamsora/version.h"

namespace tamsora::hostkit {

namespace {

#define TAMSORA_STRINGIFY_VALUE(value) #value
#define TAMSORA_STRINGIFY(value) TAMSORA_STRINGIFY_VALUE(value)
constexpr const char* kSonameSuffix = ".so." TAMSORA_STRINGIFY(TAMSORA_VERSION_MAJOR);

}  // namespace

std::string ModuleFileName(TModuleLibrary library) {
  const char* stem =
      library == TModuleLibrary::Postgres ? "libtamsora_postgres" : "libtamsora_datapersistence";
  return std::string(stem) + kSonameSuffix;
}

std::string InstalledModuleFile(TModuleLibrary library) {
  const std::string name = ModuleFileName(library);
  // The object this framework is linked into: the program (or a library that embeds it).
  // TAMSORA_MODULE_DIR_FROM_BINDIR and TAMSORA_MODULE_DIR are the build's install layout.
  static const int marker = 0;
  const std::filesystem::path program = platform::ModuleFilePathOf(&marker);
  if (!program.empty()) {
    const std::filesystem::path beside =
        (program.parent_path() / TAMSORA_MODULE_DIR_FROM_BINDIR / name).lexically_normal();
    std::error_code error;
    if (std::filesystem::exists(beside, error)) return beside.string();
  }
  return (std::filesystem::path(TAMSORA_MODULE_DIR) / name).string();
}

}  // namespace tamsora::hostkit
