// The host-services step of start-up and shut-down against a host that fails half-way.
#include "host/host_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/path_resolution.h"
#include "platform/named_shared_memory.h"
#include "platform/process_info.h"
#include "tamsora/exceptions.h"

namespace tamsora::host {
namespace {

// A host application that has a directory but fails when asked for its registry; counts the
// references it is given (it lives on the test's stack and is never destroyed by Release).
class TFailingApplication final : public IHostApplication {
 public:
  HRESULT QueryInterface(const TGUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return ++References; }
  std::int32_t Release() override { return --References; }
  std::string GetAppName() override { return "failing host"; }
  std::string GetExeName() override { return "host"; }
  std::uint32_t GetProcessID() override { return platform::CurrentProcessId(); }
  std::string GetConfigFileName() override { return ""; }
  std::string GetAppPath() override { return "/opt/host/"; }
  InterfacePtr<IHostClassRegistry> GetClassRegistry() override {
    throw XQException("the registry is not available");
  }
  InterfacePtr<IInterface> GetAuxiliaryInterface() override { return nullptr; }

  std::int32_t References = 0;
};

TFailingApplication Application;
int UnloadCalls = 0;
void CountUnload(TModuleHandle) { ++UnloadCalls; }
THostEnvironmentRecord Environment{nullptr, &CountUnload, 0, 0, &Application};
void* TestHostEntry(std::int32_t code) {
  return code == kHostEnvironmentRecordCode ? &Environment : nullptr;
}
THostLinkRecord LinkRecord{&TestHostEntry};

TEST(HostServicesStep, HostFailureKeepsTheApplicationInUseUntilShutDown) {
  platform::TNamedSharedMemory mapping = platform::TNamedSharedMemory::CreateOrOpen(
      HostLinkMappingName(platform::CurrentProcessId()), kHostMappingSize);
  ASSERT_TRUE(mapping.IsOpen()) << mapping.Error();
  const THostLinkRecord* address = &LinkRecord;
  std::memcpy(mapping.Data(), &address, sizeof address);
  HostLinkStart();

  HostServicesStart();
  EXPECT_EQ(GetHostApplication(), &Application);
  EXPECT_EQ(GetHostRegistry(), nullptr);
  EXPECT_EQ(Application.References, 1);
  // The application taken before the failure is the one relative paths resolve against.
  EXPECT_EQ(common::ResolvePath("data/x.db"), "/opt/host/data/x.db");

  HostServicesEnd(nullptr);
  EXPECT_EQ(Application.References, 0);
  EXPECT_EQ(UnloadCalls, 1);
  EXPECT_EQ(GetHostApplication(), nullptr);
  EXPECT_EQ(common::GetAppPathSource(), nullptr);
  HostLinkEnd();
}

}  // namespace
}  // namespace tamsora::host
