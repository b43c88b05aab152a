#include <signal.h>
#include <sys/resource.h>

#include "platform/file_size_limit.h"

namespace tamsora::platform {

bool LimitFileSize(std::uint64_t bytes) {
  // Without this a write beyond the limit raises SIGXFSZ, which ends the process; ignored, the
  // write fails with EFBIG and the writer sees an error.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0) return false;
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace tamsora::platform
