// TDataControl (unit Tamsora_DataPersistence_DataControlImpl): the facade through which the
// host's business code reaches the database. It runs SQL given as text or named by ID in its SQL
// map, with placeholder blocks filled safely from the caller's arguments
// (services/placeholder_expansion.h), pages results, brackets work in facade transactions and
// hands out new in-memory data sets.
//
// Provider choice: inside a facade transaction every statement goes to the transaction's
// provider (activated first); otherwise each statement borrows the connection's provider and
// gives it back afterwards, also when it raised. Provider errors propagate unchanged.
//
// A facade transaction ends with a successful commit or rollback, or with a failed one after
// which the provider is no longer inside its transaction. A commit that fails while the
// provider stays inside (the connection went during the COMMIT, so nobody knows whether the
// server committed; a SQLite COMMIT that failed busy or on a deferred foreign key) leaves the
// facade transaction open: roll it back to go on.
//
// Published properties, in order: Connection (written through SetConnection) and SQLMap (owned;
// filled in place). Published methods: those of IDataControl without an argument list, in its
// order (a method with Args or Params cannot be described to the host).
//
// Threads: no lock. One facade serves one caller at a time; several facades may share one
// connection, and then one provider, which serialises its own work.
#pragma once

#include <cstdint>
#include <string>

#include "common/invokable_object.h"
#include "services/sql_map.h"
#include "tamsora/data_control.h"
#include "tamsora/db_connection.h"

namespace tamsora::services {

class TDataControl
    : public common::TXQImplements<common::TXQInvokableInterfacedObject, IDataControl> {
  TAMSORA_CLASS(TDataControl, common::TXQInvokableInterfacedObject)

  // Clears and drops the SQL map, releases the connection, then rolls back an open facade
  // transaction (errors discarded) and releases its provider. Never throws.
  ~TDataControl() override;
  TDataControl(const TDataControl&) = delete;
  TDataControl& operator=(const TDataControl&) = delete;

  InterfacePtr<IDBConnection> GetConnection() const { return Connection_; }
  // Nothing for the connection already held; otherwise holds value (nil allowed) and opens it
  // when it is not connected (the open's error propagates; the connection stays assigned).
  void SetConnection(InterfacePtr<IDBConnection> value);
  // The facade's own map, never nil; it lives while the facade or another reference holds it.
  TSQLMap* GetSQLMap() const { return SQLMap_; }
  // The map is the facade's own: writing the map it holds changes nothing, any other map or nil
  // raises XQException (fill the map through its Add instead).
  void SetSQLMap(TSQLMap* value);

  // IDataControl (documented there)
  InterfacePtr<IDataSet> GetDataSetBySQL(const std::string& sql) override;
  InterfacePtr<IDataSet> GetDataSetBySQL(const std::string& sql, TArgs args) override;
  InterfacePtr<IDataSet> GetDataSetBySQL(const std::string& sql, TArgs args, std::int32_t limit,
                                         std::int32_t size) override;
  InterfacePtr<IDataSet> GetDataSet(const std::string& id) override;
  InterfacePtr<IDataSet> GetDataSet(const std::string& id, TArgs args) override;
  InterfacePtr<IDataSet> GetDataSet(const std::string& id, TArgs args, std::int32_t limit,
                                    std::int32_t size) override;
  std::string GetXMLDataBySQL(const std::string& sql) override;
  std::string GetXMLDataBySQL(const std::string& sql, TArgs args) override;
  std::string GetXMLDataBySQL(const std::string& sql, TArgs args, std::int32_t limit,
                              std::int32_t size) override;
  std::string GetXMLData(const std::string& id, TArgs args) override;
  std::string GetXMLData(const std::string& id, TArgs args, std::int32_t limit,
                         std::int32_t size) override;
  std::int32_t Execute(const std::string& id) override;
  std::int32_t Execute(const std::string& id, TArgs args) override;
  std::int32_t ExecuteSQL(const std::string& sql) override;
  std::int32_t ExecuteSQL(const std::string& sql, TArgs args) override;
  InterfacePtr<IDataSet> GetStoredProcDataSet(const std::string& procName, TArgs params) override;
  std::string GetStoredProcXMLData(const std::string& procName, TArgs params) override;
  std::int32_t ExecuteStoredProc(const std::string& procName, TArgs params) override;
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  bool InTransaction() override;
  std::string GetSQL(const std::string& id) override;
  InterfacePtr<IDataSet> GetNewDataSet() override;
  InterfacePtr<IDataSet> GetNewDataSet(const std::string& aXMLData) override;

 protected:
  TDataControl();

 private:
  // Runs call(provider) on the provider of the provider choice; operation names the caller in
  // the XQException raised without a connection or without a provider.
  template <class Call>
  auto OnProvider(const char* operation, const Call& call);
  // Ends the facade transaction with end (commit or rollback) on its provider, then gives the
  // provider back; nothing without a transaction. When end raises and the provider still says
  // it is inside its transaction, the facade keeps the transaction (a later rollback ends it);
  // when the provider's transaction is over (the engine or the server ended it), the provider
  // is given back.
  void EndTransaction(void (IDataProvider::*end)());
  // provider.InTransaction(); false when it raises.
  [[nodiscard]] static bool StillInTransaction(IDataProvider& provider) noexcept;
  // The one way both GetNewDataSet forms make a data set: a new, empty in-memory data set,
  // loaded from xmlData when it is not nil.
  InterfacePtr<IDataSet> NewDataSet(const std::string* xmlData);

  InterfacePtr<IDBConnection> Connection_;
  InterfacePtr<IDataProvider> TransactionProvider_;
  TSQLMap* SQLMap_;
  InterfacePtr<IXQInterface> SQLMapReference_;  // keeps SQLMap_ alive
};

}  // namespace tamsora::services
