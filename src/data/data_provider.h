// TDataProvider (unit Tamsora_DataPersistence_AbstractDataProvider): the abstract, lock-carrying
// base of the data providers. It owns the open/closed state, the transaction state and the
// reporting to the host's log sink (IDBLog); descendants supply the engine operations (DoOpen,
// DoClose, the transaction statements, the statement methods of IDataProvider and the dialect
// that ISQLDialect reports).
//
// Reporting: after a successful open LogOpen, after a close LogClose, after a successful begin,
// commit or rollback LogTransaction(0, 1, 2), after a stored-procedure call LogStoredProc. A
// failing operation is reported with LogError (SQL empty) and then the same exception
// propagates. Every call is skipped while Log is nil. The provider passes itself (its
// IDataProvider) as Sender.
//
// Threads: the provider may be called from several threads. The Active and InTransaction flags
// are plain fields: a transaction belongs to the provider, not to a thread. Descendants take the
// inherited recursive lock (Lock/Unlock) around their engine calls; this class takes none.
#pragma once

#include <cstdint>
#include <string>

#include "common/thread_safe_object.h"
#include "tamsora/data_provider.h"
#include "tamsora/sql_dialect.h"

namespace tamsora::data {

class TDataProvider : public common::TXQImplements<common::TXQThreadSafeInvokableInterfacedObject,
                                                   IDataProvider, ISQLDialect> {
  TAMSORA_CLASS(TDataProvider, common::TXQThreadSafeInvokableInterfacedObject)

  // Reports the close (ReportClosedAtDestruction) unless the most derived destructor already
  // did, then drops Log. The most derived class must have closed its connection in its own
  // destructor (DoClose cannot be reached from here). Never throws.
  ~TDataProvider() override;
  TDataProvider(const TDataProvider&) = delete;
  TDataProvider& operator=(const TDataProvider&) = delete;

  // IDataProvider: state and transactions.
  bool GetActive() override;
  // True: DoOpen, then LogOpen; false: DoClose, then LogClose; nothing when value is the
  // current state. On failure the state is unchanged (for an open that raised in DoOpen).
  void SetActive(bool value) override;
  // Begin without nesting: nothing happens while a transaction is open. Commit and rollback do
  // nothing without one. A failure leaves the transaction state unchanged.
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  bool InTransaction() override;
  // DoExecStoredProc / DoOpenStoredProc, then LogStoredProc(procName).
  std::int32_t ExecStoredProc(const std::string& procName, TArgs params) override;
  InterfacePtr<IDataSet> OpenStoredProc(const std::string& procName, TArgs params) override;

  // ISQLDialect: the rules that read this provider's statement text (each provider names its
  // engine's).
  TSQLDialect GetSQLDialect() override = 0;

  // Closes and opens again (clearing a pending reopen); opens a closed provider.
  void Reopen();

  // The log sink; nil when none is set.
  InterfacePtr<IDBLog> GetLog() const { return Log_; }
  void SetLog(InterfacePtr<IDBLog> log) { Log_ = std::move(log); }

 protected:
  TDataProvider() = default;

  // Engine operations. DoOpen sets the Active flag itself once the connection is open.
  virtual void DoOpen() = 0;
  virtual void DoClose() = 0;
  virtual void DoBeginTransaction() = 0;
  virtual void DoCommitTransaction() = 0;
  virtual void DoRollbackTransaction() = 0;
  // Defaults: -1 and nil; nothing runs.
  virtual std::int32_t DoExecStoredProc(const std::string& procName, TArgs params);
  virtual InterfacePtr<IDataSet> DoOpenStoredProc(const std::string& procName, TArgs params);

  // The provider as the log calls' Sender.
  IXQInterface* Sender() { return static_cast<IDataProvider*>(this); }
  void SetActiveFlag(bool value) { Active_ = value; }
  void SetInTransactionFlag(bool value) { InTransaction_ = value; }
  bool ActiveFlag() const { return Active_; }
  bool InTransactionFlag() const { return InTransaction_; }

  // For a descendant's connection settings, after one changed: an open provider reopens at once,
  // or inside a transaction when the transaction ends (ReopenIfPending); a closed one waits for
  // its next open.
  void SettingChanged();
  // For a descendant's end of a transaction, after its COMMIT or ROLLBACK: carries out a reopen
  // that a setting change left pending (the transaction counts as over, so the close inside
  // does not roll back).
  void ReopenIfPending();

  // For a descendant whose engine ended the open transaction by itself (it rolled back after a
  // failed statement): clears the InTransaction flag and reports the end as LogTransaction(2),
  // so that the flag, the log and the engine agree. Nothing when no transaction is open. A
  // failing sink loses this one report; never throws.
  void TransactionEndedByEngine() noexcept;

  // For the most derived destructor, after it closed the connection: marks the provider closed
  // and reports LogClose when it was open, so that the sink still sees the provider as its
  // actual class. Never throws; a failing sink loses this one report.
  void ReportClosedAtDestruction() noexcept;

  // Reporting helpers; each does nothing while Log is nil.
  void LogSQL(const std::string& sql);
  // Call only inside a catch block: reports the exception in flight with LogError (ErrorCode of
  // an XQException, else 0; its message; sql). A sink that throws here is ignored, so that the
  // caller can rethrow the original exception.
  void LogCurrentException(const std::string& sql) noexcept;

 private:
  // Begin (inTransaction true), commit or rollback: nothing when the transaction state is
  // already inTransaction; else statement, then the state, then LogTransaction(action). A
  // failure is reported with LogError and propagates with the state unchanged.
  void ChangeTransaction(void (TDataProvider::*statement)(), bool inTransaction,
                         TDBLogAction action);

  bool Active_ = false;
  bool InTransaction_ = false;
  bool ReopenPending_ = false;
  InterfacePtr<IDBLog> Log_;
};

}  // namespace tamsora::data
