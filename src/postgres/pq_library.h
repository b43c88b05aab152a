// The PostgreSQL client library (libpq) as a loaded library: one table of typed function
// pointers for the entry points the provider binds by name, and the library object that loads
// the file by its system name, binds the table in order and releases it again. The library's
// own header is never included; its handles are opaque here. A TPqLibrary is used by one
// thread at a time (a provider loads it before it takes its lock); the bound table may be
// called from any thread, each connection by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/status.h"

struct pg_conn;
struct pg_result;

namespace tamsora::postgres {

using PGconn = pg_conn;
using PGresult = pg_result;
using Oid = unsigned int;

// The library's own name on this platform; the provider's LibName after construction.
inline constexpr const char* kDefaultPqLibrary = "libpq.so.5";

// Connection and result states the provider acts on (the library's published values).
inline constexpr int kConnectionOk = 0;
inline constexpr int kConnectionBad = 1;
inline constexpr int kPgresEmptyQuery = 0;
inline constexpr int kPgresCommandOk = 1;
inline constexpr int kPgresTuplesOk = 2;
inline constexpr int kPgresCopyIn = 4;
inline constexpr int kPgresFatalError = 7;
inline constexpr int kPgresPipelineSync = 10;
// PQtransactionStatus: no transaction open; inside a transaction that a failed statement
// aborted.
inline constexpr int kPqTransIdle = 0;
inline constexpr int kPqTransInError = 3;
// PQsetErrorVerbosity: the library's default form; the verbose form (with the SQLSTATE).
inline constexpr int kPqErrorsDefault = 1;
inline constexpr int kPqErrorsVerbose = 2;
// Error fields of PQresultErrorField.
inline constexpr int kDiagSqlState = 'C';
inline constexpr int kDiagMessagePrimary = 'M';

// One option of a parsed connection string (PQconninfoOption).
struct TPqConnInfoOption {
  char* Keyword;
  char* EnvVar;
  char* Compiled;
  char* Value;
  char* Label;
  char* DispChar;
  int DispSize;
};

// The entry points in binding order, with the signatures of the published C interface. Members
// are named after the export without its "PQ" prefix.
struct TPqApi {
  int (*libVersion)();
  PGconn* (*connectdbParams)(const char* const* keywords, const char* const* values,
                             int expandDbname);
  void (*finish)(PGconn* conn);
  int (*status)(const PGconn* conn);
  char* (*errorMessage)(const PGconn* conn);
  int (*setClientEncoding)(PGconn* conn, const char* encoding);
  PGresult* (*execParams)(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                          const char* const* paramValues, const int* paramLengths,
                          const int* paramFormats, int resultFormat);
  int (*resultStatus)(const PGresult* res);
  char* (*resultErrorMessage)(const PGresult* res);
  char* (*resultErrorField)(const PGresult* res, int fieldCode);
  void (*clear)(PGresult* res);
  int (*ntuples)(const PGresult* res);
  int (*nfields)(const PGresult* res);
  char* (*fname)(const PGresult* res, int column);
  Oid (*ftype)(const PGresult* res, int column);
  char* (*getvalue)(const PGresult* res, int row, int column);
  int (*getlength)(const PGresult* res, int row, int column);
  int (*getisnull)(const PGresult* res, int row, int column);
  unsigned char* (*unescapeBytea)(const unsigned char* from, std::size_t* length);
  void (*freemem)(void* block);
  TPqConnInfoOption* (*conninfoParse)(const char* conninfo, char** errmsg);
  void (*conninfoFree)(TPqConnInfoOption* options);
  int (*transactionStatus)(const PGconn* conn);
  using NoticeProcessor = void (*)(void* arg, const char* message);
  NoticeProcessor (*setNoticeProcessor)(PGconn* conn, NoticeProcessor processor, void* arg);
  PGconn* (*connectStartParams)(const char* const* keywords, const char* const* values,
                                int expandDbname);
  void (*reset)(PGconn* conn);
  int (*setErrorVerbosity)(PGconn* conn, int verbosity);
  const char* (*parameterStatus)(const PGconn* conn, const char* paramName);
  // Named prepared statements.
  PGresult* (*prepare)(PGconn* conn, const char* stmtName, const char* query, int nParams,
                       const Oid* paramTypes);
  PGresult* (*execPrepared)(PGconn* conn, const char* stmtName, int nParams,
                            const char* const* paramValues, const int* paramLengths,
                            const int* paramFormats, int resultFormat);
  int (*sendQueryPrepared)(PGconn* conn, const char* stmtName, int nParams,
                           const char* const* paramValues, const int* paramLengths,
                           const int* paramFormats, int resultFormat);
  // COPY ... FROM STDIN.
  int (*putCopyData)(PGconn* conn, const char* buffer, int nbytes);
  int (*putCopyEnd)(PGconn* conn, const char* errormsg);
  PGresult* (*getResult)(PGconn* conn);
  char* (*cmdTuples)(PGresult* res);
  // Pipeline mode (libpq 14 and later), bound all or none: nil when the library lacks it.
  int (*sendQueryParams)(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                         const char* const* paramValues, const int* paramLengths,
                         const int* paramFormats, int resultFormat);
  int (*enterPipelineMode)(PGconn* conn);
  int (*exitPipelineMode)(PGconn* conn);
  int (*pipelineSync)(PGconn* conn);
};

inline constexpr int kPqEntryPointCount = 39;
static_assert(sizeof(TPqApi) == kPqEntryPointCount * sizeof(void (*)()),
              "one slot per entry point, nothing else");

// A result of the library, cleared when the holder goes. Moves, does not copy.
class TPqResult {
 public:
  TPqResult() = default;
  TPqResult(const TPqApi& api, PGresult* result) : Api_(&api), Result_(result) {}
  ~TPqResult() { Reset(); }
  TPqResult(const TPqResult&) = delete;
  TPqResult& operator=(const TPqResult&) = delete;
  TPqResult(TPqResult&& other) noexcept : Api_(other.Api_), Result_(other.Result_) {
    other.Result_ = nullptr;
  }
  TPqResult& operator=(TPqResult&& other) noexcept {
    if (this != &other) {
      Reset();
      Api_ = other.Api_;
      Result_ = other.Result_;
      other.Result_ = nullptr;
    }
    return *this;
  }

  PGresult* Get() const { return Result_; }
  void Reset() noexcept {
    if (Result_ != nullptr) Api_->clear(Result_);
    Result_ = nullptr;
  }

 private:
  const TPqApi* Api_ = nullptr;
  PGresult* Result_ = nullptr;
};

// The next command's result of conn (pipeline mode, or a COPY that ended), its terminating nil
// consumed; nil when the connection gave none. More results than a command can have are
// dropped.
[[nodiscard]] TPqResult NextResult(const TPqApi& api, PGconn* conn);

class TPqLibrary {
 public:
  TPqLibrary() = default;
  ~TPqLibrary() = default;  // the library is released with Library_ (failures ignored)
  TPqLibrary(const TPqLibrary&) = delete;
  TPqLibrary& operator=(const TPqLibrary&) = delete;
  TPqLibrary(TPqLibrary&&) = delete;
  TPqLibrary& operator=(TPqLibrary&&) = delete;

  // Loads and binds the library named libName unless one is bound already; succeeds when one is
  // bound. The name is resolved by common::ResolveLibraryName, never in the working directory:
  // a bare name is searched as the system loader searches, an absolute name is the file, and
  // another name with a folder is taken from the application directory. A name that does not
  // resolve, a file that does not load or lacks an entry point fails with a message saying why
  // and where the library was looked for (and a library that lacked an entry is released at
  // once). Raises nothing.
  platform::TStatus Load(const std::string& libName) noexcept;
  // Releases the library; fails with the system's text when it refused (it then stays bound).
  platform::TStatus Unload() noexcept;
  bool IsLoaded() const { return Bound_; }
  // Whether the bound library has pipeline mode (its entry points are then all set). Their
  // absence does not fail Load: older libraries lack them.
  bool HasPipelineMode() const { return Bound_ && Api_.enterPipelineMode != nullptr; }

  // The bound table. Precondition: IsLoaded(). Valid until Unload().
  const TPqApi& Api() const { return Api_; }

 private:
  platform::TDynamicLibrary Library_;
  TPqApi Api_{};
  bool Bound_ = false;
};

}  // namespace tamsora::postgres
