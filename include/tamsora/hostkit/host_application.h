// The host's IHostApplication and the auxiliary interface it hands out. Reference counts are
// atomic; the objects are owned by THost, which keeps one reference to each.
#pragma once

#include <cstdint>
#include <string>

#include "tamsora/host_link.h"
#include "tamsora/hostkit/ref_counted.h"

namespace tamsora::hostkit {

// The host's auxiliary interface: an object the module holds from start-up to shut-down and
// otherwise leaves alone.
class THostAuxiliary final : public TRefCounted<IInterface> {
 public:
  THostAuxiliary() = default;

 private:
  ~THostAuxiliary() override = default;
};

class THostApplication final : public TRefCounted<IHostApplication> {
 public:
  // registry and auxiliary must outlive every reference to this object.
  THostApplication(std::string appName, std::string appPath, IHostClassRegistry* registry,
                   IInterface* auxiliary);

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
  ~THostApplication() override = default;
  std::string AppName_;
  std::string AppPath_;
  IHostClassRegistry* Registry_;
  IInterface* Auxiliary_;
};

}  // namespace tamsora::hostkit
