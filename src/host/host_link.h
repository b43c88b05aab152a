// The module's link to its host: the host-link mapping and HostEntry, the host's environment
// record, and the three interface references taken at start-up (Application, the auxiliary
// interface, the registry), with the registration calls the module's units make.
//
// Start-up and shut-down run on the loading thread while no other thread is inside the module;
// afterwards the state is only read, so every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "tamsora/host_link.h"
#include "tamsora/interface.h"

namespace tamsora::host {

// Start-up step 1: opens this process's host-link mapping read-only (never creating it) and
// takes HostEntry from it. A mapping that does not exist, does not map, that another user owns
// or may write, or on which no process keeps a lock (a leftover) means no host link. Never
// waits; the mapping is left as the host made it.
void HostLinkStart();
// Shut-down step: releases the mapping; errors are discarded.
void HostLinkEnd() noexcept;

// Nil when there is no HostEntry; otherwise HostEntry(code).
void* CallHost(std::int32_t code);

// Start-up step 5: takes the environment record (code 2); with an Application installs the
// host's exception handler, and takes Application, the auxiliary interface and the registry.
// An exception of the host leaves the step (the references taken so far stay).
void HostServicesStart();
// Shut-down step: releases Application, the auxiliary interface and the registry (in this
// order), then calls the host's unload callback with module; every error is discarded.
void HostServicesEnd(TModuleHandle module) noexcept;

// The references taken at start-up (nil when there are none). No reference is added.
IHostApplication* GetHostApplication() noexcept;
IHostClassRegistry* GetHostRegistry() noexcept;

// Forward to the registry's RegisterClass / RegisterClassForInterface; nothing happens when
// there is no registry. Errors of the registry propagate.
void RegisterModuleClass(TClassRef classRef, TObjectConstructor constructor);
void RegisterModuleClassForInterface(TClassRef classRef, TObjectConstructor constructor,
                                     const std::string& interfaceName, bool flag,
                                     std::int32_t value);

}  // namespace tamsora::host
