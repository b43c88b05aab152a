#include "hostkit/host_application.h"

#include "platform/process_info.h"

namespace tamsora::hostkit {

HRESULT THostAuxiliary::QueryInterface(const TGUID& iid, void** object) {
  if (iid == IInterface::IID) {
    AddRef();
    *object = static_cast<IInterface*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

std::int32_t THostAuxiliary::Release() {
  const std::int32_t count = RefCount_.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

THostApplication::THostApplication(std::string appName, std::string appPath,
                                   IHostClassRegistry* registry, IInterface* auxiliary)
    : AppName_(std::move(appName)),
      AppPath_(std::move(appPath)),
      Registry_(registry),
      Auxiliary_(auxiliary) {}

HRESULT THostApplication::QueryInterface(const TGUID& iid, void** object) {
  if (iid == IInterface::IID || iid == IHostApplication::IID) {
    AddRef();
    *object = static_cast<IHostApplication*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

std::int32_t THostApplication::Release() {
  const std::int32_t count = RefCount_.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

std::string THostApplication::GetExeName() { return platform::ExecutableFileName(); }

std::uint32_t THostApplication::GetProcessID() { return platform::CurrentProcessId(); }

}  // namespace tamsora::hostkit
