#include "postgres/pq_library.h"

#include <cstring>

#include "common/path_resolution.h"

namespace tamsora::postgres {

namespace {

// A command ends its results with a nil; more than this many results for one command means
// the connection is in a state the provider does not know.
constexpr int kMostResultsPerCommand = 4;

// Stores the address of the export name in slot; false (with missing := name) when the library
// does not export it.
template <class Function>
bool Bind(const platform::TDynamicLibrary& library, const char* name, Function& slot,
          const char*& missing) {
  void* address = library.Symbol(name);
  if (address == nullptr) {
    missing = name;
    return false;
  }
  // The next line copies the address bit by bit, which needs function and data pointers of equal
  // size.
  static_assert(sizeof slot == sizeof address);
  std::memcpy(&slot, &address, sizeof slot);
  return true;
}

// Binds every entry point in table order, stopping at the first one that is missing.
bool BindAll(const platform::TDynamicLibrary& library, TPqApi& api, const char*& missing) {
  return Bind(library, "PQlibVersion", api.libVersion, missing) &&
         Bind(library, "PQconnectdbParams", api.connectdbParams, missing) &&
         Bind(library, "PQfinish", api.finish, missing) &&
         Bind(library, "PQstatus", api.status, missing) &&
         Bind(library, "PQerrorMessage", api.errorMessage, missing) &&
         Bind(library, "PQsetClientEncoding", api.setClientEncoding, missing) &&
         Bind(library, "PQexecParams", api.execParams, missing) &&
         Bind(library, "PQresultStatus", api.resultStatus, missing) &&
         Bind(library, "PQresultErrorMessage", api.resultErrorMessage, missing) &&
         Bind(library, "PQresultErrorField", api.resultErrorField, missing) &&
         Bind(library, "PQclear", api.clear, missing) &&
         Bind(library, "PQntuples", api.ntuples, missing) &&
         Bind(library, "PQnfields", api.nfields, missing) &&
         Bind(library, "PQfname", api.fname, missing) &&
         Bind(library, "PQftype", api.ftype, missing) &&
         Bind(library, "PQgetvalue", api.getvalue, missing) &&
         Bind(library, "PQgetlength", api.getlength, missing) &&
         Bind(library, "PQgetisnull", api.getisnull, missing) &&
         Bind(library, "PQunescapeBytea", api.unescapeBytea, missing) &&
         Bind(library, "PQfreemem", api.freemem, missing) &&
         Bind(library, "PQconninfoParse", api.conninfoParse, missing) &&
         Bind(library, "PQconninfoFree", api.conninfoFree, missing) &&
         Bind(library, "PQtransactionStatus", api.transactionStatus, missing) &&
         Bind(library, "PQsetNoticeProcessor", api.setNoticeProcessor, missing) &&
         Bind(library, "PQconnectStartParams", api.connectStartParams, missing) &&
         Bind(library, "PQreset", api.reset, missing) &&
         Bind(library, "PQsetErrorVerbosity", api.setErrorVerbosity, missing) &&
         Bind(library, "PQparameterStatus", api.parameterStatus, missing) &&
         Bind(library, "PQprepare", api.prepare, missing) &&
         Bind(library, "PQexecPrepared", api.execPrepared, missing) &&
         Bind(library, "PQsendQueryPrepared", api.sendQueryPrepared, missing) &&
         Bind(library, "PQputCopyData", api.putCopyData, missing) &&
         Bind(library, "PQputCopyEnd", api.putCopyEnd, missing) &&
         Bind(library, "PQgetResult", api.getResult, missing) &&
         Bind(library, "PQcmdTuples", api.cmdTuples, missing);
}

// Binds the entry points of pipeline mode, all or none (a library older than libpq 14 has
// none of them).
void BindPipelineMode(const platform::TDynamicLibrary& library, TPqApi& api) {
  const char* missing = nullptr;
  if (Bind(library, "PQsendQueryParams", api.sendQueryParams, missing) &&
      Bind(library, "PQenterPipelineMode", api.enterPipelineMode, missing) &&
      Bind(library, "PQexitPipelineMode", api.exitPipelineMode, missing) &&
      Bind(library, "PQpipelineSync", api.pipelineSync, missing)) {
    return;
  }
  api.sendQueryParams = nullptr;
  api.enterPipelineMode = nullptr;
  api.exitPipelineMode = nullptr;
  api.pipelineSync = nullptr;
}

}  // namespace

TPqResult NextResult(const TPqApi& api, PGconn* conn) {
  TPqResult result(api, api.getResult(conn));
  if (result.Get() == nullptr) return result;
  for (int extra = 0; extra < kMostResultsPerCommand; ++extra) {
    PGresult* more = api.getResult(conn);
    if (more == nullptr) break;
    api.clear(more);
  }
  return result;
}

platform::TStatus TPqLibrary::Load(const std::string& libName) noexcept {
  if (Bound_) return {};
  try {
    const common::TLibraryName name = common::ResolveLibraryName(libName);
    if (!name.Error.empty()) return platform::TStatus::Failure(name.Error);
    if (platform::TStatus loaded = Library_.LoadSystemLibrary(name.Name); !loaded) return loaded;
    const char* missing = nullptr;
    if (!BindAll(Library_, Api_, missing)) {
      (void)Library_.Unload();
      return platform::TStatus::Failure(std::string("the library does not export ") + missing);
    }
    BindPipelineMode(Library_, Api_);
    Bound_ = true;
    return {};
  } catch (...) {
    return platform::TStatus::Failure("");  // out of memory while recording the reason
  }
}

platform::TStatus TPqLibrary::Unload() noexcept {
  if (!Library_.IsLoaded()) return {};
  if (platform::TStatus released = Library_.Unload(); !released) return released;
  Bound_ = false;
  return {};
}

}  // namespace tamsora::postgres
