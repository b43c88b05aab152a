#include "host/host_link.h"

#include <exception>
#include <utility>

#include "common/path_resolution.h"
#include "host/process_mapping.h"
#include "platform/process_info.h"

namespace tamsora::host {

namespace {

// Module-wide state: plain pointers, set at start-up and cleared at shut-down, so that no static
// destructor runs behind the shut-down sequence.
constinit TProcessMapping* HostLinkMapping = nullptr;
constinit THostEntry HostEntry = nullptr;
constinit const THostEnvironmentRecord* Environment = nullptr;
constinit IHostApplication* Application = nullptr;
constinit IInterface* Auxiliary = nullptr;
constinit IHostClassRegistry* Registry = nullptr;
constinit bool HostHandlerInstalled = false;
constinit std::terminate_handler PreviousTerminateHandler = nullptr;

std::string AppPathFromHost() {
  return Application != nullptr ? Application->GetAppPath() : std::string();
}

template <class I>
void ReleaseReference(I*& reference) {
  if (I* held = std::exchange(reference, nullptr)) held->Release();
}

}  // namespace

void HostLinkStart() {
  HostLinkMapping = TProcessMapping::Open(HostLinkMappingName(platform::CurrentProcessId()));
  if (HostLinkMapping == nullptr) return;
  const auto* record = static_cast<const THostLinkRecord*>(HostLinkMapping->Address());
  HostEntry = record != nullptr ? record->HostEntry : nullptr;
}

void HostLinkEnd() noexcept {
  HostEntry = nullptr;
  delete std::exchange(HostLinkMapping, nullptr);
}

void* CallHost(std::int32_t code) { return HostEntry != nullptr ? HostEntry(code) : nullptr; }

void HostServicesStart() {
  // This runtime is always thread-aware and shows no error message boxes: nothing to switch.
  Environment = static_cast<const THostEnvironmentRecord*>(CallHost(kHostEnvironmentRecordCode));
  if (Environment == nullptr || Environment->Application == nullptr) return;
  // The host's handler for exceptions that nothing catches. Without one the module keeps the
  // runtime's default: its own handler would only suppress a runtime error report, and this
  // runtime writes none.
  if (Environment->ExceptionHandler != nullptr) {
    PreviousTerminateHandler = std::set_terminate(Environment->ExceptionHandler);
    HostHandlerInstalled = true;
  }
  try {
    Environment->Application->AddRef();
    Application = Environment->Application;
    // From now on paths resolve against the host's directory, whatever the rest of the step does.
    common::SetAppPathSource(&AppPathFromHost);
    Auxiliary = Application->GetAuxiliaryInterface().Detach();
    Registry = Application->GetClassRegistry().Detach();
  } catch (...) {
    // The host's failure leaves this step; the references taken so far stay until shut-down.
  }
}

void HostServicesEnd(TModuleHandle module) noexcept {
  try {
    common::SetAppPathSource(nullptr);
    ReleaseReference(Application);
    ReleaseReference(Auxiliary);
    ReleaseReference(Registry);
    if (Environment != nullptr && Environment->UnloadCallback != nullptr) {
      Environment->UnloadCallback(module);
    }
    Environment = nullptr;
    // The handler was installed process-wide; it must not outlive the module's installation.
    if (std::exchange(HostHandlerInstalled, false)) {
      std::set_terminate(std::exchange(PreviousTerminateHandler, nullptr));
    }
  } catch (...) {
    Environment = nullptr;
  }
}

IHostApplication* GetHostApplication() noexcept { return Application; }
IHostClassRegistry* GetHostRegistry() noexcept { return Registry; }

void RegisterModuleClass(TClassRef classRef, TObjectConstructor constructor) {
  if (Registry != nullptr) Registry->RegisterClass(classRef, constructor);
}

void RegisterModuleClassForInterface(TClassRef classRef, TObjectConstructor constructor,
                                     const std::string& interfaceName, bool flag,
                                     std::int32_t value) {
  if (Registry != nullptr) {
    Registry->RegisterClassForInterface(classRef, constructor, interfaceName, flag, value);
  }
}

}  // namespace tamsora::host
