// TPostgresDataProvider (unit Tamsora_DataPersistence_PostgresDataProvider): the data provider
// on a PostgreSQL server, or on any engine that speaks its wire protocol. It loads the client
// library (libpq) named by LibName at its first open and binds it by name, connects with the
// configured connection settings, runs statements with their arguments bound as real
// parameters ($1, $2, ... in the SQL text; OpenSQL returns the complete result as a new
// TPostgresDataSet, ExecSQL runs one statement for its effect), and brackets transactions. It
// reports to the log sink exactly as the SQLite provider does (TDataProvider).
//
// Published properties, in order: Active, Log (TDataProvider), LibName ("libpq.so.5"),
// ConnectionString (libpq's keyword/value or URI form), Host, Port, Database, User, Password,
// SSLMode, ApplicationName, ConnectTimeout (seconds, 0: the library's default), ReadOnly (every
// transaction read-only: the provider's own begin with BEGIN TRANSACTION READ ONLY, and each
// statement outside one inside an implicit read-only transaction; nothing stays with the
// session, so nothing reaches other clients of a pooler), LoadBalanceHosts (each connect tries
// the listed hosts in a random order: libpq's load_balance_hosts=random where the loaded library
// has it, version 16 or later, otherwise the host, hostaddr and port lists put into a random
// order by the provider), StatementCacheSize (the most prepared statements the connection
// keeps; 0: none), DataTypes (read-only; the provider owns the collection). A part that is set
// overrides the same setting in ConnectionString. The password (the property, or one inside
// ConnectionString) is handed to the library only: it never appears in a message or a log call, and
// any text the library or the server returns has it masked where it stands (a password setting or a
// URI's user information quoted in the text, the password as a whole word).
//
// Failures raise EPostgresException (SQLSTATE and the server's message) after LogError. A
// connection that cannot be made carries the refusing server's SQLSTATE (08001 when none
// answered). A statement that finds the connection gone reports it (SQLSTATE 08006 unless the
// server gave its own reason, for example 57P01 for a terminated session); the next statement
// connects again, and that one new session serves the statements after it, except inside a
// transaction, which the server has lost with the connection: there statements (and a commit)
// raise until the transaction is rolled back (which then runs no statement). A plain read
// through OpenSQL outside a transaction (one that IsPlainRead accepts) is not reported but run
// once more on a new connection at once, so that a read after a server restart or a failover
// succeeds; a statement that may write is never run again. A transaction that a failed
// statement aborted on the server cannot be committed: CommitTransaction rolls it back,
// reports the rollback, and raises SQLSTATE 25P02. A COMMIT the server refuses (40001, a
// deferred constraint) has ended the transaction: the flag is cleared and the end reported as a
// rollback after the error.
//
// Statements run often run prepared: each connection prepares a bound text at its first run
// and a text without parameters at its second, as a named statement of its session, keeps at
// most StatementCacheSize of them (deallocating the least recently used), runs each exactly as
// its text would (one statement per text), forgets them on a new connection and after a
// statement that may change what they return (a schema change, SET, DISCARD: DEALLOCATE ALL
// then runs before the next prepare), and prepares again a statement that another session's
// schema change made stale (outside a transaction). Behind a transaction pooler that cannot
// carry prepared statements the cache must be off (StatementCacheSize 0).
//
// Every statement runs with standard_conforming_strings on: the provider sets it on each new
// connection and again before a statement whenever the server reports it off (after a RESET
// ALL or DISCARD ALL, say), so a quote-doubled '...' literal holds no escapes.
//
// Threads: any thread may call the provider. The inherited recursive lock is held around the
// library calls of connecting and closing and for the whole of each statement, including the
// reading of every row, so statements of one provider run one at a time. The property setters,
// Reopen and the transaction operations take no lock of their own: configure a provider before
// sharing it, and bracket a transaction from one thread of control.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/interfaced_object.h"
#include "data/data_provider.h"
#include "postgres/postgres_data_types.h"
#include "postgres/pq_library.h"
#include "postgres/statement_cache.h"
#include "tamsora/bulk_load.h"
#include "tamsora/statement_effect.h"

namespace tamsora::postgres {

class TPostgresDataSet;
class TPqResult;
struct TStatementCall;

class TPostgresDataProvider
    : public common::TXQImplements<data::TDataProvider, IBulkLoad, IStatementEffect> {
  TAMSORA_CLASS(TPostgresDataProvider, data::TDataProvider)

  // Closes (rolling back an open transaction) and frees DataTypes. Never throws.
  ~TPostgresDataProvider() override;

  // ISQLDialect: statements are read by PostgreSQL's rules.
  TSQLDialect GetSQLDialect() override { return TSQLDialect::PostgreSQL; }

  // IStatementEffect: the server's count of the rows the statement changed (lastInsertId gets
  // 0: an insert says what it made with RETURNING); the primary key from the catalog
  // (pg_index), the table named as one quoted identifier, which raises EPostgresException for
  // a table that is not there.
  [[nodiscard]] std::int64_t ExecSQLRowsAffected(const std::string& sql, TArgs params,
                                                 std::int64_t* lastInsertId) override;
  [[nodiscard]] std::vector<std::string> PrimaryKeyColumns(const std::string& table) override;

  // Properties. The string setters store the new value trimmed (bytes up to 32 removed at both
  // ends) unless it equals the stored one exactly after trimming. A new LibName closes an open
  // provider, releases the library and opens again with the new one. A new connection setting
  // (every other string, ConnectTimeout, ReadOnly and LoadBalanceHosts) reopens an open
  // provider at once, or at
  // the end of an open transaction.
  const std::string& GetLibName() const { return LibName_; }
  void SetLibName(const std::string& value);
  const std::string& GetConnectionString() const { return ConnectionString_; }
  void SetConnectionString(const std::string& value) { ChangeSetting(ConnectionString_, value); }
  const std::string& GetHost() const { return Host_; }
  void SetHost(const std::string& value) { ChangeSetting(Host_, value); }
  const std::string& GetPort() const { return Port_; }
  void SetPort(const std::string& value) { ChangeSetting(Port_, value); }
  const std::string& GetDatabase() const { return Database_; }
  void SetDatabase(const std::string& value) { ChangeSetting(Database_, value); }
  const std::string& GetUser() const { return User_; }
  void SetUser(const std::string& value) { ChangeSetting(User_, value); }
  const std::string& GetPassword() const { return Password_; }
  void SetPassword(const std::string& value) { ChangeSetting(Password_, value); }
  const std::string& GetSSLMode() const { return SSLMode_; }
  void SetSSLMode(const std::string& value) { ChangeSetting(SSLMode_, value); }
  const std::string& GetApplicationName() const { return ApplicationName_; }
  void SetApplicationName(const std::string& value) { ChangeSetting(ApplicationName_, value); }
  std::int32_t GetConnectTimeout() const { return ConnectTimeout_; }
  void SetConnectTimeout(std::int32_t value);
  bool GetReadOnly() const { return ReadOnly_; }
  void SetReadOnly(bool value);
  bool GetLoadBalanceHosts() const { return LoadBalanceHosts_; }
  void SetLoadBalanceHosts(bool value);
  // The most prepared statements the connection keeps (see StatementCache below); 0 turns
  // the cache off, which a transaction pooler that cannot carry prepared statements needs.
  // Values outside 0 to kMostCachedStatements are taken as the nearer bound. A change forgets
  // the statements prepared so far.
  std::int32_t GetStatementCacheSize() const;
  void SetStatementCacheSize(std::int32_t value);
  static constexpr std::int32_t kDefaultStatementCacheSize = 100;
  static constexpr std::int32_t kMostCachedStatements = 10000;
  // The column type mapping, owned by the provider; read at every query.
  TPostgresDataTypes* GetDataTypes() const { return DataTypes_.get(); }

  // IDataProvider: statements. The first statement of sql runs with params bound to $1, $2,
  // ... (ToParameter); a text with more than one statement is refused by the server. Failures
  // raise EPostgresException after LogError (with the statement text); the provider stays
  // usable. Precondition: the provider is open (a closed one raises).
  std::string PrepareSQL(const std::string& sql) override;  // "" and nothing runs
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql) override;
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql, TArgs params) override;
  // Runs PagedSQL(sql, limit, size): limit rows skipped, at most size rows.
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql, std::int32_t limit,
                                 std::int32_t size) override;
  InterfacePtr<IDataSet> OpenSQL(const std::string& sql, std::int32_t limit, std::int32_t size,
                                 TArgs params) override;
  InterfacePtr<IDataSet> OpenParsedSQL(const std::string& sql, TArgs params) override;  // nil
  // 0 on success; a statement that returns rows fails ("Error executing SQL statement").
  std::int32_t ExecSQL(const std::string& sql) override;
  std::int32_t ExecSQL(const std::string& sql, TArgs params) override;
  std::int32_t ExecParsedSQL(const std::string& sql, TArgs params) override;  // -1

  // IBulkLoad (tamsora/bulk_load.h): the rows travel as the text data of one COPY table
  // (columns) FROM STDIN, sent in blocks of kBulkBlockSize bytes. Statements other than the
  // load's raise while it is in progress; RollbackTransaction and closing abandon it first.
  void BeginBulkLoad(const std::string& table, const std::vector<std::string>& columns) override;
  void BulkLoadRow(TArgs values) override;
  std::int64_t EndBulkLoad() override;
  void CancelBulkLoad() noexcept override;
  static constexpr std::size_t kBulkBlockSize = 32 * 1024;

 protected:
  TPostgresDataProvider();

  void DoOpen() override;
  void DoClose() override;
  void DoBeginTransaction() override;
  void DoCommitTransaction() override;
  void DoRollbackTransaction() override;

 private:
  struct TConnectionCloser {
    const TPqApi* Api;
    void operator()(PGconn* conn) const noexcept;
  };
  using TConnection = std::unique_ptr<PGconn, TConnectionCloser>;

  // The setter of the connection settings: stores the trimmed value when it differs and
  // reopens an open provider, at once or (inside a transaction) when the transaction ends.
  void ChangeSetting(std::string& setting, const std::string& value);
  // Connects with the current settings (under the lock) and sets the session up
  // (standard_conforming_strings on, so that '...' literals know no backslash escapes); raises
  // EPostgresException "Failed to connect to the database" with the library's reason, the password
  // masked, and the server's SQLSTATE (08001 when no server answered).
  void Connect() TAMSORA_REQUIRES(ObjectLock());
  // Under the lock, after a lost connection: Connect, and the loss is over. Raises as Connect
  // does; the provider then stays lost.
  void ConnectAgain() TAMSORA_REQUIRES(ObjectLock());
  // The begin of a read-only provider's transactions, its own and the implicit ones.
  static constexpr const char* kBeginReadOnly = "BEGIN TRANSACTION READ ONLY";
  // Whether res is the result of a statement that ran (rows or none).
  [[nodiscard]] static bool Succeeded(const TPqApi& api, const PGresult* res);
  // Under the lock, for a ReadOnly provider's statement outside a transaction: runs sql8 with
  // its parameters inside an implicit read-only transaction and returns the statement's result
  // (which the caller checks) once that transaction has ended: committed after a statement that
  // ran, rolled back after one that failed. With pipeline mode the begin, the statement and the
  // commit travel in one round trip; otherwise one after the other. A failing begin or commit
  // raises its own error; a connection that breaks on the way raises as lost.
  [[nodiscard]] TPqResult RunInReadOnlyTransaction(const TStatementCall& call, std::string_view msg,
                                                   const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());
  // The pipelined form of RunInReadOnlyTransaction (pipeline mode entered already).
  [[nodiscard]] TPqResult RunReadOnlyPipeline(const TStatementCall& call, std::string_view msg,
                                              const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());
  // Rolls back the implicit transaction around a statement that failed, unless the connection
  // broke; the statement's error is what the caller reports, so the rollback's is dropped (it
  // shows at the next statement).
  void RollBackImplicitTransaction() noexcept TAMSORA_REQUIRES(ObjectLock());
  // The setting every statement runs under: a backslash inside '...' is a plain byte, so the
  // data services' quoted values (quotes doubled) stay values.
  static constexpr const char* kStandardStringsOn = "SET standard_conforming_strings = on";
  // Under the lock, before a statement that is not a transaction statement: when the session's
  // standard_conforming_strings is not on as the server last reported it (the library tracks
  // the reports; RESET ALL, DISCARD ALL or a SET switch it), sets it on again first. A failure
  // (a transaction that a failed statement aborted) raises as the statement's own error.
  void KeepStandardStrings(std::string_view msg, const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());
  // Under the lock, on a new connection: runs the setting statement sql; on failure drops the
  // connection and raises EPostgresException failure + the server's reason.
  void SetSession(const char* sql, std::string_view failure) TAMSORA_REQUIRES(ObjectLock());
  // text with the configured passwords masked where they stand (MaskPasswords).
  [[nodiscard]] std::string Masked(std::string_view text) const;

  // Statements (called with the lock not held, or held recursively). transactionStatement:
  // sql begins or ends the provider's transaction (it runs as it is).
  InterfacePtr<IDataSet> QueryStatement(const std::string& sql, TArgs params);
  // With rowsAffected (may be nil), the number of rows the statement changed.
  std::int32_t ExecuteStatement(const std::string& sql, TArgs params,
                                bool transactionStatement = false,
                                std::int64_t* rowsAffected = nullptr);
  // Under the lock: raises unless the provider can run a statement now: it is open (connecting
  // again after a lost connection outside a transaction) and carries no bulk load (msg names the
  // operation; sql is the text as the caller passed it).
  void EnsureReady(std::string_view msg, const std::string& sql) TAMSORA_REQUIRES(ObjectLock());
  // Under the lock, for a bulk load in progress: sends the rows gathered so far; raises as lost
  // when the library cannot.
  void SendBulkRows() TAMSORA_REQUIRES(ObjectLock());
  // Under the lock: ends a bulk load in progress with none of its rows in the table (reason:
  // what the server is told); nothing when none is in progress. Never throws.
  void AbandonBulkLoad(const char* reason) noexcept TAMSORA_REQUIRES(ObjectLock());
  // Under the lock: makes sure a connection is there (connecting again after a lost one), runs
  // sql8 with params and raises for every failure (msg names the operation; sql is the text as
  // the caller passed it). The result is TUPLES_OK or COMMAND_OK. With ReadOnly, a statement
  // outside the provider's transaction (other than a transaction statement) runs inside an
  // implicit read-only transaction of its own, committed after it (rolled back when it fails).
  TPqResult Run(const std::string& sql8, TArgs params, std::string_view msg, const std::string& sql,
                bool transactionStatement = false) TAMSORA_REQUIRES(ObjectLock());
  // Under the lock: Run for a query. A plain read (IsPlainRead) outside a transaction whose
  // connection turns out lost, before any result arrived, runs once more on a new connection;
  // when none can be made, the loss is raised. Anything else raises as Run does.
  TPqResult RunQuery(const std::string& sql8, TArgs params, const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());
  // Under the lock, for a statement that is no transaction statement: the name of the session's
  // prepared statement to run it by, preparing it first when the cache says so ("": run it by
  // its text). Nothing is prepared while the cache is off or inside a transaction that a failed
  // statement aborted. A pending DEALLOCATE ALL runs first (outside such a transaction), and the
  // least recently used statement is deallocated when the new one overflows the cache. A
  // failing prepare raises as the statement would (RaiseStatementError).
  [[nodiscard]] std::string PreparedName(const std::string& sql8, const std::vector<Oid>& types,
                                         std::string_view msg, const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());
  // Whether res is the failure of a prepared statement that the session no longer has as it was
  // prepared (SQLSTATE 0A000: its result columns changed; 26000: it is gone).
  [[nodiscard]] static bool IsStalePreparedStatement(const TPqApi& api, const PGresult* res);
  // Under the lock: forgets every prepared statement of the session; they are deallocated
  // together (DEALLOCATE ALL) before the next one is prepared.
  void ForgetPreparedStatements() TAMSORA_REQUIRES(ObjectLock());
  // Under the lock: runs command (UTF-8), one of the provider's own commands without parameters
  // or rows (a deallocation, a transaction statement, a session setting); raises as the
  // statement sql would.
  void RunProviderCommand(const char* command, std::string_view msg, const std::string& sql)
      TAMSORA_REQUIRES(ObjectLock());
  // Raises the error of a failed statement (res may be nil), marking the connection lost when
  // the library reports it broken.
  [[noreturn]] void RaiseStatementError(std::string_view msg, const PGresult* res,
                                        const std::string& sql) TAMSORA_REQUIRES(ObjectLock());
  // After a failed statement (its error logged): when the server ended the open transaction
  // (a COMMIT it refused: a serialization failure, a deferred constraint), the transaction flag
  // follows the library's transaction status and the end is reported as a rollback, so that the
  // flag, the log and the data services agree. A lost connection changes nothing here. Never
  // throws.
  void SettleTransactionState() noexcept;
  // Describes the columns of result in dataSet and hands result to it.
  void ReadResult(TPqResult result, TPostgresDataSet& dataSet) TAMSORA_REQUIRES(ObjectLock());
  // The catalog name of the type typeOid (built-in, cached, or asked of the server).
  std::string TypeNameOf(unsigned int typeOid) TAMSORA_REQUIRES(ObjectLock());
  // Runs the statement that ends a transaction (nil: none), then the pending reopen when it
  // succeeded.
  void EndTransaction(const char* statement);

  std::string LibName_ = kDefaultPqLibrary;
  // Shared with the result sets made from it, which keep it loaded while they live.
  std::shared_ptr<TPqLibrary> Library_ = std::make_shared<TPqLibrary>();
  std::string ConnectionString_;
  std::string Host_;
  std::string Port_;
  std::string Database_;
  std::string User_;
  std::string Password_;
  std::string SSLMode_;
  std::string ApplicationName_;
  std::int32_t ConnectTimeout_ = 0;
  bool ReadOnly_ = false;
  bool LoadBalanceHosts_ = false;
  // The host order of LoadBalanceHosts where the library has no load balancing (used under the
  // lock, by Connect).
  std::mt19937 HostOrderRandom_{std::random_device{}()};
  std::unique_ptr<TPostgresDataTypes> DataTypes_;
  TConnection Conn_ TAMSORA_GUARDED_BY(ObjectLock()){nullptr, TConnectionCloser{nullptr}};
  // Whether a connection is open; takes the lock.
  bool HasConnection() const {
    common::TXQLockGuard guard(ObjectLock());
    return Conn_ != nullptr;
  }
  // The connection broke during a statement; the next statement connects again, which ends the
  // mark (inside a transaction only after the rollback, which runs nothing then).
  // Written under the lock by a statement that lost the connection, and by Close outside it;
  // read by Close and Rollback before they take the lock: atomic.
  std::atomic<bool> ConnectionLost_{false};
  // The password found inside ConnectionString at the last connect (masked like Password).
  std::string ConnectionStringPassword_;
  // Type names of non-built-in types, per connection.
  std::map<unsigned int, std::string> TypeNames_ TAMSORA_GUARDED_BY(ObjectLock());
  // Prepared statements of the session (StatementCacheSize), per connection.
  std::int32_t StatementCacheSize_ TAMSORA_GUARDED_BY(ObjectLock()) = kDefaultStatementCacheSize;
  TStatementCache Statements_ TAMSORA_GUARDED_BY(ObjectLock()){
      static_cast<std::size_t>(kDefaultStatementCacheSize)};
  // The bulk load in progress: its statement as the caller will see it in the
  // log, its width, the rows so far and the rows not yet sent.
  bool BulkLoading_ TAMSORA_GUARDED_BY(ObjectLock()) = false;
  std::string BulkSql_ TAMSORA_GUARDED_BY(ObjectLock());
  std::size_t BulkColumns_ TAMSORA_GUARDED_BY(ObjectLock()) = 0;
  std::int64_t BulkRows_ TAMSORA_GUARDED_BY(ObjectLock()) = 0;
  std::string BulkBlock_ TAMSORA_GUARDED_BY(ObjectLock());
  // Statements the cache forgot are still prepared on the server: DEALLOCATE ALL is due before
  // the next prepare.
  bool DeallocateAllPending_ TAMSORA_GUARDED_BY(ObjectLock()) = false;
};

// "SELECT * FROM (" CR LF sql CR LF ") AS page LIMIT " size " OFFSET " limit, where sql is
// trimmed (bytes up to 32) and loses one trailing ";"; a negative size gives LIMIT ALL and a
// negative limit OFFSET 0.
[[nodiscard]] std::string PagedSQL(std::string_view sql, std::int32_t limit, std::int32_t size);

}  // namespace tamsora::postgres
