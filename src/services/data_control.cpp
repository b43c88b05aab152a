/*
 * Runs SQL, mapped statements and stored procedures through a provider borrowed from the
 * connection, and keeps one provider for the length of a transaction. Statement calls by id or by
 * text come together in OnProvider, which uses the transaction's provider when there is one and
 * otherwise takes and releases one around the call. BeginTransaction sets TransactionProvider_ and
 * EndTransaction empties it, so that member decides which path a statement takes. The XML variants
 * run the same dataset calls and convert the result.
 */
#include "services/data_control.h"

#include <type_traits>
#include <utility>

#include "services/data_set_adapter.h"
#include "services/placeholder_expansion.h"
#include "services/provider_dialect.h"
#include "tamsora/exceptions.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::services {

namespace {

using DataSetOf = InterfacePtr<IDataSet> (TDataControl::*)(const std::string&);
using NewDataSetOf = InterfacePtr<IDataSet> (TDataControl::*)();
using TextOf = std::string (TDataControl::*)(const std::string&);
using ResultOf = std::int32_t (TDataControl::*)(const std::string&);

// A null dataset gives an empty string, so the callers need not test for a result.
std::string XMLDataOf(const InterfacePtr<IDataSet>& dataSet) {
  return dataSet ? dataSet->GetXMLData() : std::string();
}

}  // namespace

// Makes the class reachable by name. The casts to the aliases above pick one overload each, and
// for the statement calls that is the one without arguments. GetNewDataSet is entered twice, with
// and without its XML parameter.
TAMSORA_REGISTER_CLASS(TDataControl, "Tamsora_DataPersistence_DataControlImpl", [](auto& c) {
  using D = TDataControl;
  c.Property("Connection", &D::GetConnection, &D::SetConnection)
      .Property("SQLMap", &D::GetSQLMap, &D::SetSQLMap)
      .Method("GetDataSetBySQL", static_cast<DataSetOf>(&D::GetDataSetBySQL), {"SQL"})
      .Method("GetDataSet", static_cast<DataSetOf>(&D::GetDataSet), {"ID"})
      .Method("GetXMLDataBySQL", static_cast<TextOf>(&D::GetXMLDataBySQL), {"SQL"})
      .Method("Execute", static_cast<ResultOf>(&D::Execute), {"ID"})
      .Method("ExecuteSQL", static_cast<ResultOf>(&D::ExecuteSQL), {"SQL"})
      .Method("BeginTransaction", &D::BeginTransaction)
      .Method("CommitTransaction", &D::CommitTransaction)
      .Method("RollbackTransaction", &D::RollbackTransaction)
      .Method("InTransaction", &D::InTransaction)
      .Method("GetSQL", &D::GetSQL, {"ID"})
      .Method("GetNewDataSet", static_cast<NewDataSetOf>(&D::GetNewDataSet))
      .Method("GetNewDataSet", static_cast<DataSetOf>(&D::GetNewDataSet), {"AXMLData"});
})

TDataControl::TDataControl()
    : SQLMap_(common::NewObject<TSQLMap>()), SQLMapReference_(SQLMap_->XQInterface()) {}

// Rolls back a transaction still open, so destroying the object without a commit discards its
// changes. Exceptions are swallowed at each risky step, since one leaving a destructor would end
// the program.
TDataControl::~TDataControl() {
  try {
    SQLMap_->Clear();
  } catch (...) {
    // Clearing only releases the items; their destruction reports nothing.
  }
  SQLMapReference_.Reset();
  Connection_.Reset();
  // Moving the pointer out empties the member, and the local reference keeps the provider alive
  // through the rollback.
  if (const InterfacePtr<IDataProvider> provider = std::move(TransactionProvider_)) {
    try {
      if (provider->InTransaction()) provider->RollbackTransaction();
    } catch (...) {
      // A destructor must not throw; the provider has reported the failure to its log.
    }
  }
}

// Opens a connection that is not open yet. It is assigned before that, so it stays assigned when
// Open throws. Null is accepted and leaves statements without a connection, except inside a
// running transaction, which holds its provider.
void TDataControl::SetConnection(InterfacePtr<IDBConnection> value) {
  if (value == Connection_) return;
  Connection_ = std::move(value);
  if (Connection_ && !Connection_->Connected()) Connection_->Open();
}

void TDataControl::SetSQLMap(TSQLMap* value) {
  // Assigning the map the object already has is harmless and accepted, so a caller may write back
  // what it read.
  if (value == SQLMap_) return;
  throw XQException(0,
                    "SQLMap can not be replaced: the data control owns its map; fill it with Add.");
}

// Lends a provider to call and returns its result; operation only names the caller in error
// messages. The call must return a value, because the result is held while the provider is
// released.
template <class Call>
auto TDataControl::OnProvider(const char* operation, const Call& call) {
  // Inside a transaction each statement must run on the provider that began it, or it would fall
  // outside the transaction. That provider is not released here; EndTransaction does that.
  if (TransactionProvider_) {
    const InterfacePtr<IDataProvider> provider = TransactionProvider_;
    provider->SetActive(true);
    return call(*provider);
  }
  // The local copy makes sure the provider goes back to the connection it came from, even if
  // Connection_ is replaced during the call.
  const InterfacePtr<IDBConnection> connection = Connection_;
  if (!connection) {
    throw XQException(0, std::string(operation) + " needs a Connection; none is assigned.");
  }
  const InterfacePtr<IDataProvider> provider = connection->GetProvider();
  if (!provider) {
    throw XQException(
        0, std::string(operation) + " needs a data provider; the connection holds none.");
  }
  try {
    auto result = call(*provider);
    connection->ReleaseProvider(provider.Get());
    return result;
  } catch (...) {
    // Releasing may fail as well; the inner catch keeps that second error from replacing the
    // first.
    try {
      connection->ReleaseProvider(provider.Get());
    } catch (...) {
      // The statement's own error is the one the caller needs.
    }
    throw;
  }
}

// ---- statements ----------------------------------------------------------------------------

InterfacePtr<IDataSet> TDataControl::GetDataSetBySQL(const std::string& sql) {
  return OnProvider("GetDataSetBySQL",
                    [&](IDataProvider& provider) { return provider.OpenSQL(sql); });
}

InterfacePtr<IDataSet> TDataControl::GetDataSetBySQL(const std::string& sql, TArgs args) {
  return OnProvider("GetDataSetBySQL", [&](IDataProvider& provider) {
    // The template is expanded inside the call because the dialect is known only once there is a
    // provider. The overload without arguments passes its text on unexpanded.
    return provider.OpenSQL(ExpandTemplate(sql, args, DialectOf(provider)));
  });
}

InterfacePtr<IDataSet> TDataControl::GetDataSetBySQL(const std::string& sql, TArgs args,
                                                     std::int32_t limit, std::int32_t size) {
  return OnProvider("GetDataSetBySQL", [&](IDataProvider& provider) {
    // The limits go to the provider beside the text; they are not written into the SQL here.
    return provider.OpenSQL(ExpandTemplate(sql, args, DialectOf(provider)), limit, size);
  });
}

InterfacePtr<IDataSet> TDataControl::GetDataSet(const std::string& id) {
  // The id is looked up before a provider is taken, so an error from the map leaves nothing to
  // release.
  return GetDataSetBySQL(SQLMap_->SQLOf(id));
}

InterfacePtr<IDataSet> TDataControl::GetDataSet(const std::string& id, TArgs args) {
  return GetDataSetBySQL(SQLMap_->SQLOf(id), args);
}

InterfacePtr<IDataSet> TDataControl::GetDataSet(const std::string& id, TArgs args,
                                                std::int32_t limit, std::int32_t size) {
  return GetDataSetBySQL(SQLMap_->SQLOf(id), args, limit, size);
}

std::string TDataControl::GetXMLDataBySQL(const std::string& sql) {
  return XMLDataOf(GetDataSetBySQL(sql));
}

std::string TDataControl::GetXMLDataBySQL(const std::string& sql, TArgs args) {
  return XMLDataOf(GetDataSetBySQL(sql, args));
}

std::string TDataControl::GetXMLDataBySQL(const std::string& sql, TArgs args, std::int32_t limit,
                                          std::int32_t size) {
  return XMLDataOf(GetDataSetBySQL(sql, args, limit, size));
}

std::string TDataControl::GetXMLData(const std::string& id, TArgs args) {
  return XMLDataOf(GetDataSet(id, args));
}

std::string TDataControl::GetXMLData(const std::string& id, TArgs args, std::int32_t limit,
                                     std::int32_t size) {
  return XMLDataOf(GetDataSet(id, args, limit, size));
}

// Same path as the text version once the map has given the statement, so it too joins a running
// transaction.
std::int32_t TDataControl::Execute(const std::string& id) { return ExecuteSQL(SQLMap_->SQLOf(id)); }

std::int32_t TDataControl::Execute(const std::string& id, TArgs args) {
  return ExecuteSQL(SQLMap_->SQLOf(id), args);
}

std::int32_t TDataControl::ExecuteSQL(const std::string& sql) {
  return OnProvider("ExecuteSQL", [&](IDataProvider& provider) { return provider.ExecSQL(sql); });
}

std::int32_t TDataControl::ExecuteSQL(const std::string& sql, TArgs args) {
  return OnProvider("ExecuteSQL", [&](IDataProvider& provider) {
    return provider.ExecSQL(ExpandTemplate(sql, args, DialectOf(provider)));
  });
}

InterfacePtr<IDataSet> TDataControl::GetStoredProcDataSet(const std::string& procName,
                                                          TArgs params) {
  return OnProvider("GetStoredProcDataSet", [&](IDataProvider& provider) {
    // The name and parameters go to the provider as they are; no template is expanded for
    // procedures.
    return provider.OpenStoredProc(procName, params);
  });
}

std::string TDataControl::GetStoredProcXMLData(const std::string& procName, TArgs params) {
  return XMLDataOf(GetStoredProcDataSet(procName, params));
}

std::int32_t TDataControl::ExecuteStoredProc(const std::string& procName, TArgs params) {
  return OnProvider("ExecuteStoredProc", [&](IDataProvider& provider) {
    return provider.ExecStoredProc(procName, params);
  });
}

std::string TDataControl::GetSQL(const std::string& id) { return SQLMap_->GetSQL(id); }

// ---- transactions --------------------------------------------------------------------------

void TDataControl::BeginTransaction() {
  // A second begin goes to the provider already held, which decides what a nested begin means. No
  // further provider is taken.
  if (TransactionProvider_) {
    TransactionProvider_->SetActive(true);
    TransactionProvider_->BeginTransaction();
    return;
  }
  const InterfacePtr<IDBConnection> connection = Connection_;
  if (!connection) throw XQException(0, "BeginTransaction needs a Connection; none is assigned.");
  InterfacePtr<IDataProvider> provider = connection->GetProvider();
  if (!provider) {
    throw XQException(0, "BeginTransaction needs a data provider; the connection holds none.");
  }
  // From here statements go to this provider. If the begin fails, the member is reset first, so
  // that later statements borrow a provider again and do not use one without a transaction.
  TransactionProvider_ = provider;
  try {
    provider->BeginTransaction();
  } catch (...) {
    TransactionProvider_.Reset();
    try {
      connection->ReleaseProvider(provider.Get());
    } catch (...) {
      // The failed begin is the error the caller needs.
    }
    throw;
  }
}

// Shared by commit and rollback; end is the provider method to call.
void TDataControl::EndTransaction(void (IDataProvider::*end)()) {
  // Emptying the member first makes the call harmless when no transaction is held: it returns
  // without an error. Statements then borrow again unless the provider is put back below.
  const InterfacePtr<IDataProvider> provider = std::move(TransactionProvider_);
  if (!provider) return;
  const InterfacePtr<IDBConnection> connection = Connection_;
  try {
    provider->SetActive(true);
    (provider.Get()->*end)();
  } catch (...) {
    // Two failures are told apart here. If the transaction survived, the provider is kept so that
    // a rollback can be tried; if it is gone, the provider is released and the error passed on.
    if (StillInTransaction(*provider)) {
      // The provider kept its transaction (the connection went during the commit, a COMMIT
      // failed busy): it stays the facade's until the caller rolls it back, so that the
      // provider is not left inside a transaction nobody can end.
      TransactionProvider_ = provider;
      throw;
    }
    try {
      // The connection may have been set to null meanwhile; then there is nowhere to return the
      // provider and the local reference just goes.
      if (connection) connection->ReleaseProvider(provider.Get());
    } catch (...) {
      // The failed end is the error the caller needs.
    }
    throw;
  }
  if (connection) connection->ReleaseProvider(provider.Get());
}

// Called while another exception is being handled, so it must not throw: the first error is
// rethrown afterwards.
bool TDataControl::StillInTransaction(IDataProvider& provider) noexcept {
  try {
    return provider.InTransaction();
  } catch (...) {
    return false;  // a provider that cannot say holds nothing the facade could end
  }
}

void TDataControl::CommitTransaction() { EndTransaction(&IDataProvider::CommitTransaction); }

void TDataControl::RollbackTransaction() { EndTransaction(&IDataProvider::RollbackTransaction); }

// Asks the provider too, since holding one does not prove that its transaction still runs.
bool TDataControl::InTransaction() {
  return TransactionProvider_ && TransactionProvider_->InTransaction();
}

// ---- new data sets -------------------------------------------------------------------------

InterfacePtr<IDataSet> TDataControl::GetNewDataSet() { return NewDataSet(nullptr); }

InterfacePtr<IDataSet> TDataControl::GetNewDataSet(const std::string& aXMLData) {
  return NewDataSet(&aXMLData);
}

// The pointer separates no XML from empty XML: null leaves the new dataset as created, while an
// empty string is still passed to SetXMLData.
InterfacePtr<IDataSet> TDataControl::NewDataSet(const std::string* xmlData) {
  InterfacePtr<IDataSet> dataSet(common::NewObject<TDataSetAdapter>());
  if (xmlData != nullptr) dataSet->SetXMLData(*xmlData);
  return dataSet;
}

}  // namespace tamsora::services
