// TDBConnection (unit Tamsora_DataPersistence_ConnectionImpl): binds the data services to one data
// provider. Setting ProviderID asks the host's class registry for the provider configured under
// that ID, opens it at once and runs the initializer the first time both are present; from then
// on every caller gets that same provider. The pool settings are stored and reported only.
//
// Published properties, in order: ProviderID, DBInitializer, AutoBalance, PoolSize, MinCount,
// MaxCount; published methods: Open, Close, Connected, GetProvider, ReleaseProvider.
//
// Threads: no lock. The host configures a connection before it shares it; afterwards any number
// of data controls may read its provider, which serialises its own work.
#pragma once

#include <cstdint>
#include <string>

#include "common/invokable_object.h"
#include "tamsora/db_connection.h"
#include "tamsora/db_initializer.h"

namespace tamsora::services {

class TDBConnection
    : public common::TXQImplements<common::TXQInvokableInterfacedObject, IDBConnection> {
  TAMSORA_CLASS(TDBConnection, common::TXQInvokableInterfacedObject)

  // Releases the provider without closing it (it belongs to the host's registry), then the
  // initializer. Never throws.
  ~TDBConnection() override;
  TDBConnection(const TDBConnection&) = delete;
  TDBConnection& operator=(const TDBConnection&) = delete;

  const std::string& GetProviderID() const { return ProviderID_; }
  // Nothing when value equals ProviderID after trimming both, ASCII letter case ignored.
  // Otherwise stores value trimmed and, while no provider is held, asks the registry for the
  // provider under that ID and opens it: the open's error propagates (the provider stays held,
  // the initializer not started). An empty answer is kept (the ID and the registry's reason) and
  // named by Open and Close, which need a provider. Then InitializeOnce. A held provider is
  // kept: a later ID is only stored.
  void SetProviderID(const std::string& value);
  InterfacePtr<IDBInitializer> GetDBInitializer() const { return DBInitializer_; }
  // Nothing for the initializer already held; otherwise holds value (nil allowed), then
  // InitializeOnce.
  void SetDBInitializer(InterfacePtr<IDBInitializer> value);

  // IDBConnection (documented there)
  std::int32_t GetPoolCount() override { return 1; }
  std::int32_t GetBusyCount() override { return 0; }
  bool GetAutoBalance() override { return AutoBalance_; }
  void SetAutoBalance(bool value) override { AutoBalance_ = value; }
  std::uint32_t GetPoolSize() override { return PoolSize_; }
  void SetPoolSize(std::uint32_t value) override { PoolSize_ = value; }
  std::uint32_t GetMinCount() override { return MinCount_; }
  void SetMinCount(std::uint32_t value) override { MinCount_ = value; }
  std::uint32_t GetMaxCount() override { return MaxCount_; }
  void SetMaxCount(std::uint32_t value) override { MaxCount_ = value; }
  void Open() override;
  void Close() override;
  bool Connected() override;
  InterfacePtr<IDataProvider> GetProvider() override { return Provider_; }
  void ReleaseProvider(IDataProvider*) override {}

 protected:
  TDBConnection() = default;

 private:
  // Starts the initializer once, when a provider is held and active and an initializer is held;
  // its failure is discarded (the initializer rolled its own work back).
  void InitializeOnce();
  // The held provider; otherwise XQException naming operation, the ProviderID and what the
  // registry answered.
  IDataProvider& RequireProvider(const char* operation) const;

  InterfacePtr<IDataProvider> Provider_;
  InterfacePtr<IDBInitializer> DBInitializer_;
  std::string ProviderID_;
  // Why no provider is held: the ID asked for and the registry's answer.
  std::string MissingProvider_ = "no ProviderID is set";
  bool AutoBalance_ = false;
  std::uint32_t PoolSize_ = 0;
  std::uint32_t MinCount_ = 0;
  std::uint32_t MaxCount_ = 0;
  bool Initialized_ = false;  // the initializer has been started (whatever its outcome)
};

}  // namespace tamsora::services
