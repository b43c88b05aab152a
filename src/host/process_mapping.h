// A host-published mapping of this process (the host link, the fast-routine table): opened
// read-only and never created, trusted only when it belongs to this process's user, no other
// user may write it and some process (the host) keeps a lock on it. The module takes no lock on
// it, never waits for one, and never changes or removes it (tamsora/host_link.h states what the
// host does). The mapping's first pointer-sized word holds the address of a host record.
// Opened and closed on the loading thread; the address may then be read from any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/named_shared_memory.h"

namespace tamsora::host {

class TProcessMapping {
 public:
  // The opened mapping; nil when it does not exist, is not trusted or does not map.
  static TProcessMapping* Open(const std::string& name);
  ~TProcessMapping();
  TProcessMapping(const TProcessMapping&) = delete;
  TProcessMapping& operator=(const TProcessMapping&) = delete;

  // The address stored in the first word (nil when the host stored none).
  const void* Address() const { return Address_; }

 private:
  explicit TProcessMapping(platform::TNamedSharedMemory memory);

  platform::TNamedSharedMemory Memory_;
  const void* Address_ = nullptr;
};

}  // namespace tamsora::host
