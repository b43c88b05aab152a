// Where a host finds the module libraries it loads. They are plugins, installed in a private
// folder of their own, lib/<multiarch>/tamsora/ of the prefix (never the public library folder),
// under their soname file names. Thread-safe (no state).
#pragma once

#include <string>

namespace tamsora::hostkit {

enum class TModuleLibrary {
  DataPersistence,  // libtamsora_datapersistence.so.<major>: connections, SQLite, data sets
  Postgres,         // libtamsora_postgres.so.<major>: the server-database provider
};

// The file name of library as installed (its soname, e.g. "libtamsora_datapersistence.so.1").
std::string ModuleFileName(TModuleLibrary library);

// The installed file of library: in the module folder beside the program (or library) this
// framework is linked into when the file is there (a program installed in the same prefix,
// <program>/../lib/<multiarch>/tamsora/, or run from this project's build tree, which is laid out
// the same), otherwise in the module folder of the prefix this framework was built for. The file
// need not exist: THost::LoadModule reports a missing one.
std::string InstalledModuleFile(TModuleLibrary library);

}  // namespace tamsora::hostkit
