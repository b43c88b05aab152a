#include "tamsora/hostkit/host.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/dynamic_library.h"
#include "platform/loaded_modules.h"
#include "platform/module_info.h"
#include "platform/named_shared_memory.h"
#include "platform/process_info.h"
#include "tamsora/hostkit/host_application.h"

namespace tamsora::hostkit {

struct THost::TState {
  THostOptions Options;
  platform::TNamedSharedMemory HostLinkMapping;
  platform::TNamedSharedMemory FastRoutineMapping;
  THostLinkRecord LinkRecord{};
  THostMemoryRecord MemoryRecord{};
  THostEnvironmentRecord Environment{};
  THostApplication* Application = nullptr;  // one reference held
  THostAuxiliary* Auxiliary = nullptr;      // one reference held
  // The loaded module libraries, in load order.
  struct TLoadedModule {
    std::string Path;
    platform::TDynamicLibrary Library;
    TModuleHandle Handle = nullptr;
  };
  std::vector<TLoadedModule> Modules;
  std::vector<TUnloadCall> UnloadCalls;
  std::vector<TModuleHandle> MemoryManagerRequests;
  // Exceptions in flight when the host was made: more at destruction means unwinding.
  int UncaughtAtConstruction = 0;

  // Unloads the module libraries last-first; their objects must be gone already.
  void UnloadLibraries() noexcept {
    while (!Modules.empty()) {
      (void)Modules.back().Library.Unload();
      Modules.pop_back();
    }
  }
};

// Hosts destroyed while an exception was in flight, with their module still loaded: the
// exception may be the module's, and its type information and destructor are the module's
// code, so the module stays mapped until no exception can be left (the next host made outside
// any exception, or the process's exit).
struct TParkedHost {
  std::unique_ptr<THost::TState> State;
  THostRegistry* Registry;  // one reference held
};
namespace {

constinit std::atomic<THost*> CurrentHost{nullptr};

std::mutex ParkedLock;
std::vector<TParkedHost>& ParkedHosts() {
  static auto* parked = new std::vector<TParkedHost>();  // outlives every static destructor
  return *parked;
}

platform::TNamedSharedMemory PublishAddress(const std::string& name, const void* address) {
  platform::TNamedSharedMemory mapping =
      platform::TNamedSharedMemory::CreateOrOpen(name, kHostMappingSize);
  if (!mapping.IsOpen()) throw XQException("Cannot create the host mapping: " + mapping.Error());
  std::memcpy(mapping.Data(), &address, sizeof address);
  return mapping;
}

std::string ExecutableDirectory() {
  static const int marker = 0;
  const std::filesystem::path file = platform::ModuleFilePathOf(&marker);
  return file.parent_path().string() + "/";
}

}  // namespace

// The routines behind the records: they reach the one host of the process.
struct TRecordRoutines {
  static THost::TState* State();
  static void* HostEntry(std::int32_t code);
  static const THostMemoryManager* GetModuleMemoryManager(TModuleHandle module);
  static void UnloadCallback(TModuleHandle module);
};

THost::THost(THostOptions options) : State_(std::make_unique<TState>()) {
  State_->UncaughtAtConstruction = std::uncaught_exceptions();
  // Before this host becomes the current one: the parked modules' unload callbacks must not
  // reach it.
  if (CurrentHost.load() == nullptr && State_->UncaughtAtConstruction == 0 &&
      !std::current_exception()) {
    UnloadParkedHosts();
  }
  THost* expected = nullptr;
  if (!CurrentHost.compare_exchange_strong(expected, this)) {
    throw XQException("A host already exists in this process");
  }
  try {
    TState& state = *State_;
    state.Options = std::move(options);
    if (state.Options.AppPath.empty()) state.Options.AppPath = ExecutableDirectory();
    Registry_ = new THostRegistry();
    Registry_->AddRef();
    state.Auxiliary = new THostAuxiliary();
    state.Auxiliary->AddRef();
    state.Application = new THostApplication(state.Options.AppName, state.Options.AppPath,
                                             Registry_, state.Auxiliary);
    state.Application->AddRef();

    state.LinkRecord.HostEntry = &TRecordRoutines::HostEntry;
    state.MemoryRecord.MemoryManager = state.Options.MemoryManager;
    if (state.Options.PublishModuleMemoryFunction) {
      state.MemoryRecord.GetModuleMemoryManager = &TRecordRoutines::GetModuleMemoryManager;
    }
    state.Environment.ExceptionHandler = state.Options.ExceptionHandler;
    state.Environment.UnloadCallback = &TRecordRoutines::UnloadCallback;
    state.Environment.MainThreadID = platform::MainThreadId();
    state.Environment.Application = state.Options.PublishApplication ? state.Application : nullptr;

    if (state.Options.CreateMappings) {
      const std::uint32_t pid = platform::CurrentProcessId();
      state.HostLinkMapping = PublishAddress(HostLinkMappingName(pid), &state.LinkRecord);
      state.FastRoutineMapping =
          PublishAddress(FastRoutineMappingName(pid), state.Options.FastRoutines);
    }
  } catch (...) {
    if (State_->Application != nullptr) State_->Application->Release();
    if (State_->Auxiliary != nullptr) State_->Auxiliary->Release();
    if (Registry_ != nullptr) Registry_->Release();
    CurrentHost.store(nullptr);
    throw;
  }
}

THost::~THost() {
  if (!State_->Modules.empty() && std::uncaught_exceptions() > State_->UncaughtAtConstruction) {
    Park();
    CurrentHost.store(nullptr);
    return;
  }
  UnloadModule();
  State_->HostLinkMapping.Close();
  State_->FastRoutineMapping.Close();
  Registry_->ReleaseAllObjects();
  State_->Application->Release();
  State_->Auxiliary->Release();
  Registry_->Release();
  CurrentHost.store(nullptr);
}

void THost::Park() noexcept {
  // The module has read the mappings' addresses: the names can go now. The records it holds
  // live on in the parked state.
  State_->HostLinkMapping.Close();
  State_->FastRoutineMapping.Close();
  try {
    std::scoped_lock guard(ParkedLock);
    static const bool registered = std::atexit([] { UnloadParkedHosts(); }) == 0;
    (void)registered;
    ParkedHosts().push_back({std::move(State_), std::exchange(Registry_, nullptr)});
  } catch (...) {
    // No memory to remember the host: it and its module stay as they are until the process ends.
  }
}

void THost::UnloadParkedHosts() noexcept {
  std::vector<TParkedHost> parked;
  {
    std::scoped_lock guard(ParkedLock);
    parked.swap(ParkedHosts());
  }
  for (TParkedHost& host : parked) {
    try {
      host.Registry->ReleaseAllObjects();
      host.Registry->ForgetModuleClasses();
    } catch (...) {
      // The module is unloaded all the same.
    }
    host.State->UnloadLibraries();
    host.State->Application->Release();
    host.State->Auxiliary->Release();
    host.Registry->Release();
  }
}

THost* THost::Current() { return CurrentHost.load(); }

void THost::LoadModule(const std::string& path) {
  for (const TState::TLoadedModule& module : State_->Modules) {
    if (module.Path == path) throw XQException("The module " + path + " is already loaded");
  }
  TState::TLoadedModule module;
  module.Path = path;
  if (const platform::TStatus loaded = module.Library.Load(path); !loaded) {
    throw XQException("Cannot load the module " + path + ": " + loaded.Message());
  }
  module.Handle = platform::LoadedLibraryHandle(path);
  State_->Modules.push_back(std::move(module));
}

void THost::UnloadModule() {
  if (State_->Modules.empty()) return;
  // The modules' objects must be gone before their code is; objects of one module may hold
  // objects of another, so all go first.
  Registry_->ReleaseAllObjects();
  Registry_->ForgetModuleClasses();
  State_->UnloadLibraries();
}

bool THost::ModuleLoaded() const { return !State_->Modules.empty(); }
TModuleHandle THost::ModuleHandle() const {
  return State_->Modules.empty() ? nullptr : State_->Modules.front().Handle;
}
TModuleHandle THost::ModuleHandle(const std::string& path) const {
  for (const TState::TLoadedModule& module : State_->Modules) {
    if (module.Path == path) return module.Handle;
  }
  return nullptr;
}

IHostApplication& THost::Application() const { return *State_->Application; }
std::int32_t THost::ApplicationRefs() const { return State_->Application->RefCount() - 1; }
std::int32_t THost::AuxiliaryRefs() const { return State_->Auxiliary->RefCount() - 1; }
std::int32_t THost::RegistryRefs() const { return Registry_->RefCount() - 1; }

const std::vector<TUnloadCall>& THost::UnloadCalls() const { return State_->UnloadCalls; }
const std::vector<TModuleHandle>& THost::MemoryManagerRequests() const {
  return State_->MemoryManagerRequests;
}

void THost::ThrowLastError() const { throw XQException(Registry_->GetLastError()); }

THost::TState* TRecordRoutines::State() {
  THost* host = CurrentHost.load();
  return host != nullptr ? host->State_.get() : nullptr;
}

void* TRecordRoutines::HostEntry(std::int32_t code) {
  THost::TState* state = State();
  if (state == nullptr) return nullptr;
  if (code == kHostMemoryRecordCode) return &state->MemoryRecord;
  if (code == kHostEnvironmentRecordCode) return &state->Environment;
  return nullptr;
}

const THostMemoryManager* TRecordRoutines::GetModuleMemoryManager(TModuleHandle module) {
  THost::TState* state = State();
  if (state == nullptr) return nullptr;
  state->MemoryManagerRequests.push_back(module);
  return state->Options.ModuleManager;
}

void TRecordRoutines::UnloadCallback(TModuleHandle module) {
  THost* host = CurrentHost.load();
  if (host == nullptr) return;
  host->State_->UnloadCalls.push_back(
      {module, host->ApplicationRefs(), host->AuxiliaryRefs(), host->RegistryRefs()});
}

}  // namespace tamsora::hostkit
