/*
 * Keeps the current manager in one atomic pointer that allocations read, and swaps the host's
 * manager in and out of it. MemoryManagerStart reaches the host through CallHost, so HostEntry
 * must be set before it runs. MemoryManagerEnd relies on what start-up left in Previous and
 * HostManagerInstalled.
 */
#include "host/memory_manager.h"

#include <atomic>
#include <string_view>

#include "host/host_link.h"
#include "platform/loaded_modules.h"
#include "runtime/ascii_case.h"

namespace tamsora::host {

namespace {

constinit std::atomic<const THostMemoryManager*> Installed{nullptr};
constinit const THostMemoryManager* Previous = nullptr;
// Needed beside Previous, which is nil both when nothing was installed and when the C allocator
// was in use before.
constinit bool HostManagerInstalled = false;

bool AnyLoadedBplModule() {
  for (const std::string& name : platform::LoadedModuleFileNames()) {
    if (HasBplSuffix(name)) return true;
  }
  return false;
}

}  // namespace

const THostMemoryManager* InstalledMemoryManager() noexcept {
  return Installed.load(std::memory_order_acquire);
}

const THostMemoryManager* InstallMemoryManager(const THostMemoryManager* manager) noexcept {
  return Installed.exchange(manager, std::memory_order_acq_rel);
}

bool HasBplSuffix(const std::string& fileName) {
  // The size test guards the subtraction, which would wrap for shorter names. The dot is not
  // checked: "x.BPL" and "xbpl" both pass.
  return fileName.size() >= 3 &&
         runtime::SameTextAscii(std::string_view(fileName).substr(fileName.size() - 3), "bpl");
}

void MemoryManagerStart(TModuleHandle module) {
  if (InstalledMemoryManager() != nullptr && AnyLoadedBplModule()) return;
  const auto* record = static_cast<const THostMemoryRecord*>(CallHost(kHostMemoryRecordCode));
  if (record == nullptr) return;
  const THostMemoryManager* manager = nullptr;
  if (record->GetModuleMemoryManager != nullptr) manager = record->GetModuleMemoryManager(module);
  if (manager == nullptr) manager = record->MemoryManager;
  if (manager == nullptr) return;
  Previous = InstallMemoryManager(manager);
  HostManagerInstalled = true;
}

void MemoryManagerEnd() noexcept {
  if (!HostManagerInstalled) return;
  InstallMemoryManager(Previous);
  Previous = nullptr;
  HostManagerInstalled = false;
}

bool HostMemoryManagerInstalled() noexcept { return HostManagerInstalled; }

}  // namespace tamsora::host
