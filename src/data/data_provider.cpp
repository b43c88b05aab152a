/*
 * Guards the open and transaction state of a data provider and reports changes to an optional log
 * sink. Opening, closing and the transaction calls compare the wanted state with the current flag,
 * run the descendant's engine operation through a virtual method, then log; an exception is logged
 * and rethrown. A setting changed during a transaction leaves a reopen pending, which the
 * descendant carries out after its COMMIT or ROLLBACK.
 */
#include "data/data_provider.h"

#include <exception>

#include "tamsora/exceptions.h"

namespace tamsora::data {

TAMSORA_REGISTER_CLASS(TDataProvider, "Tamsora_DataPersistence_AbstractDataProvider", [](auto& c) {
  c.Property("Active", &TDataProvider::GetActive, &TDataProvider::SetActive)
      .Property("Log", &TDataProvider::GetLog, &TDataProvider::SetLog);
})

TDataProvider::~TDataProvider() {
  ReportClosedAtDestruction();
  Log_.Reset();
}

void TDataProvider::ReportClosedAtDestruction() noexcept {
  if (!Active_) return;
  // Cleared before the sink is called, so the later call from the base destructor returns at once
  // and a close is reported once.
  Active_ = false;
  try {
    if (Log_) Log_->LogClose(Sender());
  } catch (...) {
    // Destructors never throw; a failing sink loses this one report.
  }
}

bool TDataProvider::GetActive() { return Active_; }

void TDataProvider::SetActive(bool value) {
  if (value == Active_) return;
  try {
    if (value) {
      DoOpen();
      if (Log_) Log_->LogOpen(Sender());
    } else {
      DoClose();
      if (Log_) Log_->LogClose(Sender());
    }
    Active_ = value;
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

void TDataProvider::BeginTransaction() {
  ChangeTransaction(&TDataProvider::DoBeginTransaction, true, TDBLogAction::Begin);
}

void TDataProvider::CommitTransaction() {
  ChangeTransaction(&TDataProvider::DoCommitTransaction, false, TDBLogAction::Commit);
}

void TDataProvider::RollbackTransaction() {
  ChangeTransaction(&TDataProvider::DoRollbackTransaction, false, TDBLogAction::Rollback);
}

// The member pointer dispatches virtually, so the descendant's override runs. A second Begin
// compares true with true and returns before any statement; Commit without a transaction does the
// same with false and false.
void TDataProvider::ChangeTransaction(void (TDataProvider::*statement)(), bool inTransaction,
                                      TDBLogAction action) {
  if (InTransaction_ == inTransaction) return;
  try {
    (this->*statement)();
    InTransaction_ = inTransaction;
    if (Log_) Log_->LogTransaction(Sender(), static_cast<std::uint8_t>(action));
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

bool TDataProvider::InTransaction() { return InTransaction_; }

void TDataProvider::Reopen() {
  if (ActiveFlag()) {
    // The close has to come first: SetActive(true) on an open provider returns without doing
    // anything. If either call throws, ReopenPending_ keeps its value.
    SetActive(false);
    SetActive(true);
    ReopenPending_ = false;
  } else {
    SetActive(true);
  }
}

void TDataProvider::SettingChanged() {
  if (!ActiveFlag()) return;
  if (InTransactionFlag()) {
    // Several changes within one transaction share this flag and so cost one reopen.
    ReopenPending_ = true;
  } else {
    Reopen();
  }
}

void TDataProvider::ReopenIfPending() {
  if (!ReopenPending_) return;
  SetInTransactionFlag(false);
  Reopen();
}

void TDataProvider::TransactionEndedByEngine() noexcept {
  if (!InTransaction_) return;
  // ReopenPending_ is left alone here, so a waiting reopen stays due.
  InTransaction_ = false;
  try {
    if (Log_) Log_->LogTransaction(Sender(), static_cast<std::uint8_t>(TDBLogAction::Rollback));
  } catch (...) {
    // Called on a failure path: the failure in flight is what the caller must see.
  }
}

std::int32_t TDataProvider::ExecStoredProc(const std::string& procName, TArgs params) {
  try {
    const std::int32_t result = DoExecStoredProc(procName, params);
    if (Log_) Log_->LogStoredProc(Sender(), procName);
    return result;
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

InterfacePtr<IDataSet> TDataProvider::OpenStoredProc(const std::string& procName, TArgs params) {
  try {
    InterfacePtr<IDataSet> result = DoOpenStoredProc(procName, params);
    if (Log_) Log_->LogStoredProc(Sender(), procName);
    return result;
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

std::int32_t TDataProvider::DoExecStoredProc(const std::string&, TArgs) { return -1; }

InterfacePtr<IDataSet> TDataProvider::DoOpenStoredProc(const std::string&, TArgs) {
  return nullptr;
}

void TDataProvider::LogSQL(const std::string& sql) {
  if (Log_) Log_->LogSQL(Sender(), sql);
}

void TDataProvider::LogCurrentException(const std::string& sql) noexcept {
  if (!Log_) return;
  try {
    std::int32_t errorCode = 0;
    std::string message;
    try {
      // Rethrows the exception in flight to sort it by type; with none in flight this would end in
      // std::terminate. An exception that neither typed handler matches is logged with code 0 and
      // an empty message.
      throw;
    } catch (const XQException& error) {
      errorCode = error.ErrorCode();
      message = error.Message();
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
    Log_->LogError(Sender(), errorCode, message, sql);
  } catch (...) {
    // The operation's own exception is what the caller must see, not the sink's.
  }
}

}  // namespace tamsora::data
