/*
 * Turns a named shared memory into a host address. Open refuses memory smaller than a pointer, so
 * the constructor can copy the first word, once, without a check of its own.
 */
#include "host/process_mapping.h"

#include <cstring>
#include <utility>

namespace tamsora::host {

TProcessMapping* TProcessMapping::Open(const std::string& name) {
  platform::TNamedSharedMemory memory = platform::TNamedSharedMemory::OpenExistingReadOnly(name);
  if (!memory.IsOpen() || memory.Size() < sizeof(void*)) return nullptr;
  return new TProcessMapping(std::move(memory));
}

TProcessMapping::TProcessMapping(platform::TNamedSharedMemory memory) : Memory_(std::move(memory)) {
  std::memcpy(&Address_, Memory_.Data(), sizeof Address_);
}

TProcessMapping::~TProcessMapping() = default;

}  // namespace tamsora::host
