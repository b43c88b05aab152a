// The file of the loaded object (shared library or executable) that holds a given address, so
// that a module can name files after itself. Thread-safe (the dynamic loader serialises its
// own lists).
#pragma once

#include <string>

namespace tamsora::platform {

// The absolute file name of the loaded object that contains address: the library's file, or
// the executable's own file when address lies in the program itself. "" when address lies in
// no loaded object or the name cannot be found out.
std::string ModuleFilePathOf(const void* address);

}  // namespace tamsora::platform
