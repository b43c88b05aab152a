// The data provider contract: IDataProvider, through which the data services and the host run
// SQL on a database, and IDBLog, the host's log sink to which a provider reports every open,
// close, statement, transaction step and failure. Slots are the vtable positions; the own methods
// of each interface start at slot 7. A provider may be called from several threads (it
// serialises its statements); a log sink is called from whichever thread runs the operation.
#pragma once

#include <cstdint>
#include <string>

#include "tamsora/args.h"
#include "tamsora/data_set.h"
#include "tamsora/interface.h"

namespace tamsora {

// Params: a list of argument values. The SQLite provider binds them to the parameters of the
// statement text (?, ?NNN) in order, raising ESqliteException when their count differs and
// running nothing then; a text without parameters ignores them (docs/bound-parameters.md).
struct IDataProvider : IXQInterface {
  static constexpr TGUID IID = iid::IDataProvider;
  virtual bool GetActive() = 0;  // 7
  // Opens (true) or closes (false); nothing happens when the state is already value.
  virtual void SetActive(bool value) = 0;  // 8
  // Begin, commit and rollback do nothing when the transaction state already fits. A failed
  // commit leaves the transaction open for a rollback, unless the engine has rolled it back by
  // itself (a disk-full or I/O error; a COMMIT the server refused, such as 40001 or a deferred
  // constraint): then InTransaction turns false and LogTransaction(2) follows the LogError of
  // the commit. When the engine has ended the transaction after a
  // failed statement inside it, InTransaction stays true and every statement raises until the
  // transaction is rolled back; a commit raises and ends it. Check InTransaction after a failure
  // inside a transaction.
  virtual void BeginTransaction() = 0;                         // 9
  virtual void CommitTransaction() = 0;                        // 10
  virtual void RollbackTransaction() = 0;                      // 11
  virtual bool InTransaction() = 0;                            // 12
  virtual std::string PrepareSQL(const std::string& sql) = 0;  // 13
  // The complete result of the first statement of sql, independent of the provider.
  virtual InterfacePtr<IDataSet> OpenSQL(const std::string& sql) = 0;                // 14
  virtual InterfacePtr<IDataSet> OpenSQL(const std::string& sql, TArgs params) = 0;  // 15
  // A page of sql's result: limit rows skipped, at most size rows returned.
  virtual InterfacePtr<IDataSet> OpenSQL(const std::string& sql, std::int32_t limit,
                                         std::int32_t size) = 0;  // 16
  virtual InterfacePtr<IDataSet> OpenSQL(const std::string& sql, std::int32_t limit,
                                         std::int32_t size, TArgs params) = 0;             // 17
  virtual InterfacePtr<IDataSet> OpenParsedSQL(const std::string& sql, TArgs params) = 0;  // 18
  // Runs the first statement of sql for its effect; 0 on success.
  virtual std::int32_t ExecSQL(const std::string& sql) = 0;                            // 19
  virtual std::int32_t ExecSQL(const std::string& sql, TArgs params) = 0;              // 20
  virtual std::int32_t ExecParsedSQL(const std::string& sql, TArgs params) = 0;        // 21
  virtual std::int32_t ExecStoredProc(const std::string& procName, TArgs params) = 0;  // 22
  virtual InterfacePtr<IDataSet> OpenStoredProc(const std::string& procName,
                                                TArgs params) = 0;  // 23

 protected:
  ~IDataProvider() = default;
};

// Transaction steps reported to IDBLog::LogTransaction.
enum class TDBLogAction : std::uint8_t { Begin = 0, Commit = 1, Rollback = 2 };

// Implemented by the host. Sender is the reporting provider itself (its IDataProvider, seen as
// IXQInterface; GetObject() yields the provider object). It is valid for the duration of the
// call; a sink that keeps it must AddRef it. Strings are the 8-bit texts the provider holds.
struct IDBLog : IXQInterface {
  static constexpr TGUID IID = iid::IDBLog;
  // Slots 7 and 8 belong to the host (a filter setting of its own); the module never calls them.
  virtual std::int32_t GetLogLevel() = 0;            // 7
  virtual void SetLogLevel(std::int32_t value) = 0;  // 8
  // An operation failed: errorCode is the XQException's ErrorCode (0 for other exceptions), msg
  // the exception's message, sql the statement for statement failures and "" otherwise.
  virtual void LogError(IXQInterface* sender, std::int32_t errorCode, const std::string& msg,
                        const std::string& sql) = 0;  // 9
  virtual void LogOpen(IXQInterface* sender) = 0;     // 10
  virtual void LogClose(IXQInterface* sender) = 0;    // 11
  // A statement succeeded; sql as the caller passed it (the paged form for a page).
  virtual void LogSQL(IXQInterface* sender, const std::string& sql) = 0;              // 12
  virtual void LogStoredProc(IXQInterface* sender, const std::string& procName) = 0;  // 13
  // action: 0 begin, 1 commit, 2 rollback (TDBLogAction).
  virtual void LogTransaction(IXQInterface* sender, std::uint8_t action) = 0;  // 14

 protected:
  ~IDBLog() = default;
};

}  // namespace tamsora
