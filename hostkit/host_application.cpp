/*
 * Builds the application object and answers for the executable's name and the process ID by asking
 * the platform layer on each call, so neither is stored in the object.
 */
#include "tamsora/hostkit/host_application.h"

#include "platform/process_info.h"

namespace tamsora::hostkit {

THostApplication::THostApplication(std::string appName, std::string appPath,
                                   IHostClassRegistry* registry, IInterface* auxiliary)
    : AppName_(std::move(appName)),
      AppPath_(std::move(appPath)),
      Registry_(registry),
      Auxiliary_(auxiliary) {}

std::string THostApplication::GetExeName() { return platform::ExecutableFileName(); }

std::uint32_t THostApplication::GetProcessID() { return platform::CurrentProcessId(); }

}  // namespace tamsora::hostkit
