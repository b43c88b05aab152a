// The host framework: what a program must offer so that the module can link to it, and the
// calls a program makes to load the module and use its objects.
//
//   (a) Start a host: one THost per process; its constructor creates the two shared-memory
//       objects named after the process and the records behind them.
//         tamsora::hostkit::THost host({.AppPath = "/opt/app/"});
//   (b) Load the module (the module links itself to the host while it loads), and any further
//       module library the application needs beside it:
//         host.LoadModule("/opt/app/libtamsora_datapersistence.so");
//         host.LoadModule("/opt/app/libtamsora_postgres.so");
//   (c) Load a configuration (format in tamsora/hostkit/configuration.h and docs/hosting.md):
//         host.LoadConfigurationFile("/opt/app/host.json");
//   (d) Get the object configured under an ID as an interface (made on first use, shared):
//         auto provider = host.GetObject<tamsora::IDataProvider>("provider");
//
// A THost and its registry may be used from any thread; construction, LoadModule, UnloadModule
// and destruction belong to one thread while no other thread uses the module.
//
// Exceptions of the module are objects whose code is the module's: catch them while the host
// (and so the module) is alive. A host destroyed by an exception in flight keeps its module
// loaded, so that a handler outside the host's scope still works; the module is unloaded when
// the next host is made outside any exception handler, or when the process exits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tamsora/host_link.h"
#include "tamsora/hostkit/configuration.h"
#include "tamsora/hostkit/host_registry.h"
#include "tamsora/hostkit/memory.h"

namespace tamsora::hostkit {

struct THostOptions {
  std::string AppName = "Tamsora host";
  // The application directory GetAppPath reports; "" for the executable's directory.
  std::string AppPath;
  // False: no shared-memory objects at all (the module then finds no host).
  bool CreateMappings = true;
  // False: the code 2 record has no Application (the module then registers nothing).
  bool PublishApplication = true;
  // The general manager of the code 0 record (nil: none); GeneralMemoryManager() counts.
  const THostMemoryManager* MemoryManager = &GeneralMemoryManager();
  // True: the code 0 record carries GetModuleMemoryManager, which answers ModuleManager (nil
  // allowed: the module then falls back to MemoryManager).
  bool PublishModuleMemoryFunction = false;
  const THostMemoryManager* ModuleManager = &ModuleMemoryManager();
  // Installed by the module as its handler for exceptions that nothing catches (nil: none).
  void (*ExceptionHandler)() = nullptr;
  // The fast-routine table published to the module (nil: the mapping holds no table).
  const TFastRoutineTable* FastRoutines = nullptr;
};

// One call of the unload callback, with the reference counts the module had left on the
// host's interfaces at that moment (0 each when it released all three first).
struct TUnloadCall {
  TModuleHandle Module = nullptr;
  std::int32_t ApplicationRefs = 0;
  std::int32_t AuxiliaryRefs = 0;
  std::int32_t RegistryRefs = 0;
};

class THostApplication;
struct TRecordRoutines;

class THost {
 public:
  // Creates the shared-memory objects for this process and the records behind them. Throws
  // XQException when another THost exists in the process or a mapping cannot be created.
  explicit THost(THostOptions options = {});
  // Unloads the module (if loaded), then releases the records and mappings.
  ~THost();
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  // Loads a module library at path (dlopen) beside those already loaded (for example the
  // data-persistence module and the server-database module); throws XQException with the
  // loader's text when it cannot be loaded, or when the library at path is already loaded.
  void LoadModule(const std::string& path);
  // Releases the shared objects, then unloads every module, the last loaded first. Nothing
  // happens when none is loaded.
  void UnloadModule();
  [[nodiscard]] bool ModuleLoaded() const;
  // The library handle of the first loaded module while loaded (the value passed to the
  // host's callbacks); nil when none is loaded.
  [[nodiscard]] TModuleHandle ModuleHandle() const;
  // The library handle of the module loaded from path; nil when it is not loaded.
  [[nodiscard]] TModuleHandle ModuleHandle(const std::string& path) const;

  // The registry (owned by the host; valid for the host's life).
  [[nodiscard]] THostRegistry& Registry() const { return *Registry_; }
  [[nodiscard]] IHostApplication& Application() const;
  // The reference count of the host's interfaces beyond the host's own reference.
  [[nodiscard]] std::int32_t ApplicationRefs() const;
  [[nodiscard]] std::int32_t AuxiliaryRefs() const;
  [[nodiscard]] std::int32_t RegistryRefs() const;

  // Replace the configuration; throw EConfigurationError naming the place of a fault.
  void LoadConfiguration(const std::string& jsonText) { Registry_->LoadConfiguration(jsonText); }
  void LoadConfigurationFile(const std::string& fileName) {
    Registry_->LoadConfigurationFile(fileName);
  }

  // The shared object under id as I; throws EConfigurationError when it cannot be made or
  // does not support I.
  template <class I>
  InterfacePtr<I> GetObject(const std::string& id) {
    return InterfacePtr<I>::Adopt(
        static_cast<I*>(Registry_->GetObjectByIDOrFail(id, I::IID).Detach()));
  }
  // The shared object under id as a plain object (host objects, or any configured object);
  // owned by the registry. Throws as GetObject.
  TObject* GetObjectOf(const std::string& id) { return Registry_->GetConfigured(id).Object; }
  // A new object of a registered class / of the class registered for an interface name, as I;
  // throws XQException with the registry's reason when there is none.
  template <class I>
  InterfacePtr<I> CreateObject(const std::string& className) {
    InterfacePtr<IInterface> obj;
    if (!Registry_->CreateObject(className, I::IID, obj)) ThrowLastError();
    return InterfacePtr<I>::Adopt(static_cast<I*>(obj.Detach()));
  }
  template <class I>
  InterfacePtr<I> CreateObjectForInterface(const std::string& interfaceName) {
    InterfacePtr<IInterface> obj;
    if (!Registry_->CreateObjectForInterface(interfaceName, I::IID, obj)) ThrowLastError();
    return InterfacePtr<I>::Adopt(static_cast<I*>(obj.Detach()));
  }

  // What the module asked of the host.
  [[nodiscard]] const std::vector<TUnloadCall>& UnloadCalls() const;
  // The handles GetModuleMemoryManager received, in order.
  [[nodiscard]] const std::vector<TModuleHandle>& MemoryManagerRequests() const;

  // The host of this process (nil when none exists).
  static THost* Current();

 private:
  friend struct TRecordRoutines;
  friend struct TParkedHost;
  struct TState;
  [[noreturn]] void ThrowLastError() const;
  // Hands the state and the loaded module to the parked hosts (destruction during unwinding).
  void Park() noexcept;
  // Unloads the modules of parked hosts and releases their state.
  static void UnloadParkedHosts() noexcept;

  std::unique_ptr<TState> State_;
  THostRegistry* Registry_ = nullptr;  // one reference held
};

}  // namespace tamsora::hostkit
