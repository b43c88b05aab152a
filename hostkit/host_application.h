// The host's IHostApplication and the auxiliary interface it hands out. Reference counts are
// atomic; the objects are owned by THost, which keeps one reference to each.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tamsora/host_link.h"

namespace tamsora::hostkit {

// The host's auxiliary interface: an object the module holds from start-up to shut-down and
// otherwise leaves alone.
class THostAuxiliary final : public IInterface {
 public:
  THostAuxiliary() = default;
  THostAuxiliary(const THostAuxiliary&) = delete;
  THostAuxiliary& operator=(const THostAuxiliary&) = delete;

  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  std::int32_t AddRef() override { return RefCount_.fetch_add(1) + 1; }
  std::int32_t Release() override;
  std::int32_t RefCount() const { return RefCount_.load(); }

 private:
  ~THostAuxiliary() = default;
  std::atomic<std::int32_t> RefCount_{0};
};

class THostApplication final : public IHostApplication {
 public:
  // registry and auxiliary must outlive every reference to this object.
  THostApplication(std::string appName, std::string appPath, IHostClassRegistry* registry,
                   IInterface* auxiliary);
  THostApplication(const THostApplication&) = delete;
  THostApplication& operator=(const THostApplication&) = delete;

  std::int32_t RefCount() const { return RefCount_.load(); }

  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  std::int32_t AddRef() override { return RefCount_.fetch_add(1) + 1; }
  std::int32_t Release() override;

  std::string GetAppName() override { return AppName_; }
  std::string GetExeName() override;
  std::uint32_t GetProcessID() override;
  std::string GetConfigFileName() override { return Registry_->GetConfigurationFileName(); }
  std::string GetAppPath() override { return AppPath_; }
  InterfacePtr<IHostClassRegistry> GetClassRegistry() override {
    return InterfacePtr<IHostClassRegistry>(Registry_);
  }
  InterfacePtr<IInterface> GetAuxiliaryInterface() override {
    return InterfacePtr<IInterface>(Auxiliary_);
  }

 private:
  ~THostApplication() = default;
  std::atomic<std::int32_t> RefCount_{0};
  std::string AppName_;
  std::string AppPath_;
  IHostClassRegistry* Registry_;
  IInterface* Auxiliary_;
};

}  // namespace tamsora::hostkit
