// quick_host.cpp: opens a database through the module and prints one value.
#include <exception>
#include <iostream>
#include <string>

#include "tamsora/data_provider.h"
#include "tamsora/exceptions.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/hostkit/module_location.h"

namespace {

// The module's failures are caught here, while the host (and so the module whose code the
// exception objects use) is still loaded.
int Run(tamsora::hostkit::THost& host, const std::string& module, const char* config) {
  using namespace tamsora;
  try {
    host.LoadModule(module);  // the module links itself and registers
    InterfacePtr<IDBLog> log(hostkit::TStreamDBLog::Create(std::cerr));
    host.Registry().SetObject("log", InterfacePtr<IInterface>(log));
    host.LoadConfigurationFile(config);  // the JSON above

    auto provider = host.GetObject<IDataProvider>("provider");
    provider->SetActive(true);
    provider->ExecSQL("create table if not exists t (v MONEY)");
    provider->ExecSQL("insert into t values (12.5)");
    auto data = provider->OpenSQL("select sum(v) as total from t");
    std::cout << data->FieldByName("total")->GetAsString() << "\n";
    return 0;
  } catch (const Exception& error) {  // every failure of the module and the host kit
    std::cerr << "quick_host: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: quick_host [<module.so>] <config.json>\n";
    return 2;
  }
  // Without a module file: the installed module (lib/<multiarch>/tamsora).
  using tamsora::hostkit::InstalledModuleFile, tamsora::hostkit::TModuleLibrary;
  const std::string module =
      argc == 3 ? argv[1] : InstalledModuleFile(TModuleLibrary::DataPersistence);
  try {
    tamsora::hostkit::THost host;              // publishes the host link for this process
    return Run(host, module, argv[argc - 1]);  // interface references are gone when it returns
  } catch (const std::exception& error) {      // the host could not be set up
    std::cerr << "quick_host: " << error.what() << "\n";
    return 1;
  }
}
