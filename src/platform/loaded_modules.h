// The shared objects loaded into this process, and the library handle of the object that holds
// a given address. Thread-safe (the dynamic loader serialises its own lists).
#pragma once

#include <string>
#include <vector>

namespace tamsora::platform {

// The full file names of every object loaded now (the executable's entry may be "").
std::vector<std::string> LoadedModuleFileNames();

// The library handle of the loaded object that contains address, as dlopen returns it for that
// object; nil when address lies in no loaded object. Holds no load reference.
void* ModuleHandleOf(const void* address);

// The library handle of the loaded library file path, as dlopen returned it when it was loaded;
// nil when that file is not loaded. Holds no load reference.
void* LoadedLibraryHandle(const std::string& path);

}  // namespace tamsora::platform
