// The connection contract: IDBConnection binds the data services to the one data provider that
// the host's registry holds under the connection's ProviderID. Slots are the vtable positions;
// the own methods start at slot 7. ProviderID and DBInitializer have no accessor here: a host
// sets them through the connection's published properties. A connection takes no lock and is
// configured before use; afterwards any number of callers may share its provider, which
// serialises its own work.
#pragma once

#include <cstdint>

#include "tamsora/data_provider.h"
#include "tamsora/interface.h"

namespace tamsora {

struct IDBConnection : IXQInterface {
  static constexpr TGUID IID = iid::IDBConnection;
  // A connection always serves exactly one provider: 1 and 0 whatever the pool settings hold.
  virtual std::int32_t GetPoolCount() = 0;  // 7
  virtual std::int32_t GetBusyCount() = 0;  // 8
  // Pool settings, stored and reported; nothing else reads them.
  virtual bool GetAutoBalance() = 0;                  // 9
  virtual void SetAutoBalance(bool value) = 0;        // 10
  virtual std::uint32_t GetPoolSize() = 0;            // 11
  virtual void SetPoolSize(std::uint32_t value) = 0;  // 12
  virtual std::uint32_t GetMinCount() = 0;            // 13
  virtual void SetMinCount(std::uint32_t value) = 0;  // 14
  virtual std::uint32_t GetMaxCount() = 0;            // 15
  virtual void SetMaxCount(std::uint32_t value) = 0;  // 16
  // Opens the provider, then runs the initializer unless it was started before on this
  // connection; the errors of both propagate. XQException when the connection holds no provider,
  // naming the ProviderID and what the host registry answered for it.
  virtual void Open() = 0;  // 17
  // Closes the provider (the initializer never runs again); XQException without a provider.
  virtual void Close() = 0;  // 18
  // A provider is held and it is active.
  virtual bool Connected() = 0;  // 19
  // The held provider as a new reference; nil when none is held. Every caller gets the same one.
  virtual InterfacePtr<IDataProvider> GetProvider() = 0;  // 20
  // Gives a provider from GetProvider back; does nothing (nil allowed).
  virtual void ReleaseProvider(IDataProvider* provider) = 0;  // 21

 protected:
  ~IDBConnection() = default;
};

}  // namespace tamsora
